#pragma once

#include <QByteArray>
#include <QString>

class Account;

// The files of fetched messages: "Message_<uid>.eml" in a folder of each account's mailbox (its
// place) inside the private folder "$TMPDIR/vantler-messages-<euid>"; the folders have mode 0700,
// each file is readable by its owner only. UIDs are only unique within one mailbox, so two
// accounts never share a file.
class MessageFiles {
public:
    // The place of an account's mailbox: a folder name that is one safe path component whatever
    // the fields hold (a readable part and a hash of the exact fields), the same for the same
    // account and mailbox, another for any other.
    static QString PlaceName(const QString& user, const QString& server, int port, const QString& mailbox);
    static QString PlaceName(const Account& account);

    // The private folder, made when missing; "" when it cannot be had safely (a link, not a
    // folder, another user's, writable by others and not to be mended): error says why.
    static QString Folder(QString* error = nullptr);
    // Tests can put the folder elsewhere ("" restores the default).
    static void SetFolderForTests(const QString& folder);
    static QString NameFor(quint32 uid);
    // Writes the bytes to a new file of the message's name in the place's folder (made private
    // like the folder above it): whatever entry had that name is removed first, and the file is
    // made afresh, never through a link. Its path; "" on failure, and error says why.
    static QString Write(const QString& place, quint32 uid, const QByteArray& bytes,
                         QString* error = nullptr);
    // Removes message files older than the given age, in the places' folders and any left
    // directly in the private folder, and the places' folders that this leaves empty; returns
    // how many files went.
    static int RemoveOlderThan(qint64 seconds);
};
