#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

// Mailbox names as IMAP writes them (RFC 3501 5.1.3, "modified UTF-7"): printable ASCII stands
// for itself, "&-" for "&", and every other character goes as UTF-16 in base64 (with "," for
// "/") between "&" and "-": "Entwürfe" is "Entw&APw-rfe". A name is compared and shown decoded;
// what goes to the server is the name it listed, byte for byte.
class MailboxName {
public:
    // The name a server wrote, decoded; nothing when it is no modified UTF-7: a shift without
    // its "-", bytes outside printable ASCII, a letter outside the base64 set, bits left over,
    // an unpaired surrogate, or printable ASCII written in base64 (which gives one name two
    // spellings).
    static std::optional<QString> Decode(QByteArrayView wire);
    // The name as a server wants it written.
    static QByteArray Encode(const QString& name);
    // The name for people: decoded, or, when it does not decode, the server's bytes read as
    // UTF-8 (some servers send names in UTF-8), with a log line.
    static QString Shown(const QByteArray& wire);
    // Whether a listed name is the one the user typed: decoded or byte for byte, and INBOX in
    // any letter case, as IMAP treats it.
    static bool Matches(const QByteArray& wire, const QString& wanted);
};
