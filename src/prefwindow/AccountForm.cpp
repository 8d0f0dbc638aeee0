/*
 * Converts between an Account and the plain values that the account form shows. Load copies the
 * texts, turns the port into text, and maps the interval, sound and notification style to rows
 * through PrefChoices. Save goes the other way, but only after ParsePort accepts the port text. It
 * returns a fresh Account instead of editing the one the form was loaded from.
 */
#include "prefwindow/AccountForm.h"

#include "prefwindow/PrefChoices.h"
#include "settings/Account.h"
#include "settings/Tranlation.h"

AccountFormValues AccountForm::Load(const Account& account) {
    AccountFormValues values;
    values.Email = account.Email;
    values.MailServer = account.MailServer;
    values.Port = QString::number(account.Port);
    values.Username = account.Gebruikersnaam;
    values.Password = account.Wachtwoord;
    values.Mailbox = account.Boxname;
    values.IntervalChoices = PrefChoices::IntervalChoices(account.Interval);
    // The row is looked up in this account's own choices, so a stored 45 finds the row that
    // IntervalChoices added for it.
    values.IntervalRow = PrefChoices::IntervalRow(values.IntervalChoices, account.Interval);
    values.SoundRow = PrefChoices::AccountSoundRow(account.Geluid);
    values.NotifyType = PrefChoices::NotifyTypeButton(account.NotifyType);
    values.Sticky = account.Sticky;
    values.Unseen = account.UNSeen;
    values.UseMsgCount = account.UseMsgCount;
    values.SoundFile = account.SoundFile;
    return values;
}

std::shared_ptr<Account> AccountForm::Save(const AccountFormValues& values, QString* error) {
    const std::optional<int> port = ParsePort(values.Port);
    if (!port) {
        if (error)
            *error = PortError();
        return nullptr;
    }
    auto account = std::make_shared<Account>();
    account->Email = values.Email;
    account->MailServer = values.MailServer;
    account->Port = *port;
    account->Gebruikersnaam = values.Username;
    account->Wachtwoord = values.Password;
    account->Sticky = values.Sticky;
    account->UNSeen = values.Unseen;
    account->Interval = PrefChoices::IntervalFromRow(values.IntervalChoices, values.IntervalRow);
    account->Geluid = PrefChoices::AccountSoundFromRow(values.SoundRow);
    account->SoundFile = values.SoundFile;
    account->Boxname = values.Mailbox;
    account->UseMsgCount = values.UseMsgCount;
    // A button outside 0..3 (-1 when no radio is on) leaves NotifyType at the new Account's own
    // value.
    if (values.NotifyType >= 0 && values.NotifyType < PrefChoices::NotifyTypeCount)
        account->NotifyType = values.NotifyType;
    return account;
}

std::optional<int> AccountForm::ParsePort(const QString& text) {
    const QString trimmed = text.trimmed();
    // The digit check comes first because toInt would also accept a sign: "+143" or "-1" fail
    // here. An empty or all-blank text passes the loop and fails below, since toInt then sets ok
    // to false.
    for (const QChar c : trimmed) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = false;
    const int port = trimmed.toInt(&ok);
    // For example, "0" and "70000" are out of range, and "99999999999" overflows int, so ok is
    // false.
    if (!ok || port < 1 || port > 65535)
        return std::nullopt;
    return port;
}

QString AccountForm::PortError() {
    return Tranlation::_PortNumber();
}
