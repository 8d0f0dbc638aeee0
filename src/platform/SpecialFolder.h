#pragma once

#include <QString>

// The user's special folders.
class SpecialFolder {
public:
    // The user's configuration folder: $XDG_CONFIG_HOME when it is an absolute path, else
    // ~/.config. Created (owner only) when missing; the path is returned either way. Empty when
    // neither is set (no HOME): there is then no such folder.
    static QString Preferences();
    // The system's folder for temporary files.
    static QString Temporary();
};
