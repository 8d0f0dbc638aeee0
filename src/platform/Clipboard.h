#pragma once

#include <QString>

// The system clipboard's text. It needs a graphical session (a QGuiApplication); in a process
// without one (a command-line tool, a test under QCoreApplication) the text is kept in the
// process instead, so Text() still gives back what was set, and a log line says so.
class Clipboard {
public:
    static void SetText(const QString& text);
    static QString Text();
    // Whether the texts reach the system clipboard.
    static bool IsSystemClipboard();
};
