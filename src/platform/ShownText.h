#pragma once

#include <QString>

// A text from a server made safe to show: in a notice, a menu, the mail window or a notice
// window it cannot pretend to be something else. Control characters (C0, C1, DEL, the line and
// paragraph separators) become blanks, so a subject cannot add a line nor a NUL hide the rest;
// embedding and isolate controls are removed and the whole text is isolated (FSI ... PDI), so
// it cannot reorder what is shown after it; and it is cut after Limit characters (grapheme
// clusters, never inside a surrogate pair) with an ellipsis, so a long name cannot fill the
// screen. Only what is shown changes: the server's own text is kept where it is stored.
class ShownText {
public:
    static constexpr int Limit = 200;
    static constexpr QChar FirstStrongIsolate{0x2068};
    static constexpr QChar PopDirectionalIsolate{0x2069};
    static constexpr QChar Ellipsis{0x2026};

    // The text as it is shown; an empty text stays empty. Time linear in at most a few times
    // Limit characters, however long the text is.
    static QString Of(const QString& text, int limit = Limit);
    // A shown text without its isolating marks (for comparing with what was meant).
    static QString Plain(const QString& shown);
    // A menu item's title that shows the text as it is: "&" is doubled (one would mark the
    // next character as the item's shortcut) and tabs become blanks (a tab starts the shortcut
    // column).
    static QString MenuTitle(const QString& text);
};
