#pragma once

#include "imap/records/MessageAddress.h"

#include <QString>

// The texts of a message row and its menu items: sender name and address, the cleaned subject
// and the size, and reading a size text back for sorting.
class MessageTexts {
public:
    // From a sender's display text ("Name <a@b>", "a@b", "<a@b>").
    static QString GetName(const QString& from);
    static QString GetAddress(const QString& from);

    struct Sender {
        QString name;
        QString address;
    };
    // The sender of an envelope: its address from the mailbox and host fields (never re-parsed
    // from the display text), its name the personal name or else the address. An envelope
    // without a sender gives "@" for both.
    static Sender SenderOf(const MessageAddressPtr& from);

    // Removes one leading "RE: " (any letter case), then one "[-] ", then one "[--] ".
    static QString CleanSubject(const QString& subject);
    // "2.00 Kb", "1.00 Mb": above 1048576 bytes in megabytes, else in kilobytes.
    static QString SizeText(double bytes);
    // The size in bytes a size text stands for: "Mb" counts megabytes, any other unit kilobytes;
    // a number that cannot be read counts as 0.
    static double SizeBytes(const QString& text);
};
