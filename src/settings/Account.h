#pragma once

#include <QString>
#include <QtGlobal>

// One IMAP mail account and how its new mail is announced. A plain record: the fields are read
// and written directly everywhere and nothing checks their ranges. A new record holds the
// defaults below; a record read from the settings file takes the file's values instead (with
// the reader's own values for missing keys, see MyPref).
//
// Sound numbers (`Geluid`): 1..12 the project sounds, 14 the file in `SoundFile`, anything else
// nothing. `NotifyType`: 0 none, 1 sound only, 2 notification only, 3 both, anything else none.
class Account {
public:
    QString Email;          // address; also the account's display name and notification name
    QString MailServer;     // IMAP host; an account with an empty (trimmed) server is never checked
    QString Gebruikersnaam; // IMAP user name
    QString Wachtwoord;     // IMAP password, in clear in memory only
    qint32 Interval = 5;    // minutes between checks
    bool Sticky = false;    // new-mail notifications are sticky
    qint32 Geluid = 0;      // sound number
    QString SoundFile;      // path of the user's own sound (sound number 14)
    qint32 Port = 143;
    QString Boxname = QStringLiteral("INBOX"); // mailbox to check, matched by leaf name
    bool UNSeen = false;                       // list only unseen messages
    qint32 NotifyType = 0;
    qint32 MsgCount = 0;      // last reported count; run time only, never stored
    bool UseMsgCount = false; // MsgCount counts towards the tray's total

    // Run time only, never stored as such: the stored form of a password that could not be
    // deciphered (written with another key). It is written back unchanged, and the account is
    // not checked, until the user types a new password.
    QString KeptPassword;
    bool PasswordUnreadable() const { return !KeptPassword.isEmpty(); }
    // An account saved from the form in place of before: an empty password field there means
    // the user typed no new password, so an unreadable stored one stays.
    void KeepUnreadablePassword(const Account& before) {
        if (Wachtwoord.isEmpty() && before.PasswordUnreadable())
            KeptPassword = before.KeptPassword;
    }
};
