#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// Starts the desktop's default applications from their desktop entries (freedesktop
// mimeapps.list and desktop-entry rules), always as a program with an argument list and never
// through a shell, so no file name or setting can become a command. A program whose entry asks
// for a terminal runs inside the desktop's terminal emulator (x-terminal-emulator in PATH) and is
// passed over for the next candidate when there is none. Returns whether a program was started;
// nothing is started when the desktop knows no handler that can start.
class DesktopLauncher {
public:
    // Opens the file with the default application of its MIME type (or of a parent type).
    static bool OpenFile(const QString& path);
    // Starts the default handler of mailto: links, without a link.
    static bool LaunchDefaultMailProgram();

    // Test hook: receives program, arguments and working folder instead of starting them; an
    // empty function restores real starting.
    using Starter =
        std::function<bool(const QString& program, const QStringList& arguments, const QString& folder)>;
    static void SetStarterForTests(Starter starter);
};
