#pragma once

#include <QByteArray>
#include <QString>

// What the settings file held at one moment: its bytes (kept as a hash), no entry at all, or an
// entry that could not be read. Taken when the file is read and after every save, and compared
// before the next save: a difference means another program changed the file in between.
class SettingsFileState {
public:
    // The state of file now; a link is read through to what it leads to.
    static SettingsFileState Of(const QString& file);
    // The state of a file that holds exactly these bytes.
    static SettingsFileState Holding(const QByteArray& bytes);

    // There is an entry at the name (a file, a link, a folder).
    bool Present() const { return kind != Kind::Absent; }
    bool operator==(const SettingsFileState& other) const = default;

private:
    enum class Kind { Absent, Read, Unreadable };
    Kind kind = Kind::Absent;
    QByteArray hash; // of the bytes, when read
};
