#pragma once

#include <QDateTime>
#include <QString>

// Moves a settings file that must not be written over out of the way, to
// "<name>.unreadable-<YYYYMMDD-HHMMSS>" (a file that could not be read) or
// "<name>.changed-<YYYYMMDD-HHMMSS>" (a file another program changed while we ran) in its own
// folder. The entry itself is renamed: a link stays a link and its target is never touched;
// nothing is deleted or replaced.
class SettingsFileAside {
public:
    // The name an unreadable file gets when moved at the given time.
    static QString Name(const QString& file, const QDateTime& when);
    // The name a file changed by another program gets when moved at the given time.
    static QString ChangedName(const QString& file, const QDateTime& when);
    // Whether an entry can be renamed in the file's folder; the reason in *why when not.
    static bool CanMove(const QString& file, QString* why);
    // Renames file to aside, or to aside with "-2", "-3", ... when that name is taken. True with
    // the name used in *movedTo; false with the reason in *why.
    static bool Move(const QString& file, const QString& aside, QString* movedTo, QString* why);
    // Whether there is an entry (a file, a folder, a link, even a broken one) at path.
    static bool Present(const QString& path);
};
