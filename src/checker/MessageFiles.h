#pragma once

#include <QByteArray>
#include <QString>

// The files of fetched messages: "Message_<uid>.eml" in the private folder
// "$TMPDIR/vantler-messages-<euid>" (mode 0700), each file readable by its owner only.
class MessageFiles {
public:
    // The private folder, made when missing; "" when it cannot be had safely (a link, not a
    // folder, another user's, writable by others and not to be mended): error says why.
    static QString Folder(QString* error = nullptr);
    // Tests can put the folder elsewhere ("" restores the default).
    static void SetFolderForTests(const QString& folder);
    static QString NameFor(quint32 uid);
    // Writes the bytes to a new file of the message's name: whatever entry had that name is
    // removed first, and the file is made afresh, never through a link. Its path; "" on
    // failure, and error says why.
    static QString Write(quint32 uid, const QByteArray& bytes, QString* error = nullptr);
    // Removes message files older than the given age; returns how many went.
    static int RemoveOlderThan(qint64 seconds);
};
