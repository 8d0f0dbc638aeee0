#pragma once

#include <QList>
#include <QString>
#include <memory>
#include <optional>

class Account;

// What the account form shows, control by control, as plain values: texts as typed, the rows
// of the three choices (-1: none) and the radio button that is on (-1: none). The interval
// choice's rows depend on the account: a stored interval that is none of the usual ones has a
// row of its own.
struct AccountFormValues {
    QString Email;
    QString MailServer;
    QString Port;
    QString Username;
    QString Password;
    QString Mailbox;
    QList<int> IntervalChoices; // minutes, one per row
    int IntervalRow = -1;
    int SoundRow = -1;
    int NotifyType = -1;
    bool Sticky = false;
    bool Unseen = false;
    bool UseMsgCount = false;
    QString SoundFile;

    bool operator==(const AccountFormValues&) const = default;
};

// The account form's mapping between an account and the form, and the check before a save.
class AccountForm {
public:
    // What the form shows for an account.
    static AccountFormValues Load(const Account& account);
    // A new account made from the form; nullptr and the reason when the form cannot be saved
    // as it stands (the port). The message count always starts at 0.
    static std::shared_ptr<Account> Save(const AccountFormValues& values, QString* error);

    // A port typed into the form: a whole number from 1 to 65535, blanks around it allowed.
    static std::optional<int> ParsePort(const QString& text);
    static QString PortError();
};
