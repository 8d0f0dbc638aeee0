#pragma once

#include <QString>
#include <QtGlobal>

// The one geometry shared by all account mail windows. A window applies a number only when it
// is above 0 and the widths only when they are not empty.
class MyPrefs {
public:
    // The widths a settings file without its own gives the list.
    static constexpr const char* DefaultColumWidths = "5%, 30%, 30%, *";

    qint32 Wintop = 0;
    qint32 WinLeft = 0;
    QString ColumWidths; // the list's own notation, e.g. "5%, 30%, 30%, *"
    qint32 WinHeight = 0;
    qint32 WinWidth = 0;
};
