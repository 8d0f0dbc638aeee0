#pragma once

#include <QByteArray>
#include <QString>

// The files of fetched messages: "Message_<uid>.eml" in a private folder (mode 0700) under the
// temporary folder, each file readable by its owner only.
class MessageFiles {
public:
    // The private folder, made when missing; "" when it cannot be had safely (not ours, not a
    // folder, a link).
    static QString Folder();
    // Tests can put the folder elsewhere ("" restores the default).
    static void SetFolderForTests(const QString& folder);
    static QString NameFor(quint32 uid);
    // Writes the bytes to the message's file (replacing an older one); its path, "" on failure.
    static QString Write(quint32 uid, const QByteArray& bytes);
    // Removes message files older than the given age; returns how many went.
    static int RemoveOlderThan(qint64 seconds);
};
