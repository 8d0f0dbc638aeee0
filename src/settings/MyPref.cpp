#include "settings/MyPref.h"

#include "platform/Base64.h"
#include "platform/PasswordCipher.h"
#include "platform/SpecialFolder.h"
#include "platform/SystemLog.h"
#include "plist/plist.h"
#include "settings/Tranlation.h"

#include <QCoreApplication>
#include <QFile>

bool MyPref::GrowlRunning = false;
std::shared_ptr<NotificationBinding> MyPref::myGrowl;
MyPrefs MyPref::Preferences;
QList<std::shared_ptr<Account>> MyPref::Accounts;
QList<std::shared_ptr<Alert>> MyPref::Alerts;
std::shared_ptr<plist> MyPref::Prefs;

namespace {
const QString kAccounts = QStringLiteral("Accounts");
const QString kAlerts = QStringLiteral("Alerts");
const QString kEmail = QStringLiteral("Email");
const QString kSoundFile = QStringLiteral("SoundFile");
constexpr int kBase64Line = 76;

QStringList& registeredNames() {
    static QStringList names;
    return names;
}

void logLine(const QString& text) {
    SystemLog::Write(SystemLog::LongTime() + QStringLiteral(" Vantler settings: ") + text);
}

// The array node under key, or null when the key holds something else.
std::shared_ptr<plistDict> arrayNode(const std::shared_ptr<plistDict>& root, const QString& key) {
    if (root->GetType(key) != QLatin1String("array"))
        return nullptr;
    return root->child(key);
}

std::shared_ptr<Account> readAccount(const std::shared_ptr<plistDict>& node, QStringList& names) {
    auto account = std::make_shared<Account>();
    account->Email = node->GetString(kEmail);
    if (!account->Email.isEmpty())
        names.append(account->Email);
    account->Gebruikersnaam = node->GetString(Tranlation::_Gebruikersnaam());
    account->Interval = node->GetInteger(QStringLiteral("Interval"));
    account->MailServer = node->GetString(QStringLiteral("MailServer"));
    account->Port = node->GetInteger(QStringLiteral("Port"), 143);
    account->Wachtwoord = MyPref::DecodePassword(node->GetString(Tranlation::_Wachtwoord()));
    account->Sticky = node->GetBoolean(QStringLiteral("Sticky"), true);
    account->UNSeen = node->GetBoolean(QStringLiteral("UNSeen"), false);
    account->Geluid = node->GetInteger(Tranlation::_Geluid(), -1);
    account->SoundFile = node->GetString(kSoundFile);
    account->Boxname = node->GetString(QStringLiteral("Boxname"), QStringLiteral("INBOX"));
    account->NotifyType = node->GetInteger(QStringLiteral("NotifyType"), 3);
    account->UseMsgCount = node->GetBoolean(QStringLiteral("UseMsgCount"), true);
    return account;
}

std::shared_ptr<Alert> readAlert(const std::shared_ptr<plistDict>& node) {
    auto alert = std::make_shared<Alert>();
    alert->Email = node->GetString(kEmail);
    alert->Geluid = node->GetInteger(Tranlation::_Geluid(), -1);
    alert->SoundFile = node->GetString(kSoundFile);
    return alert;
}

// Every element of the array under key that is a dict, in order. Anything else there is skipped
// with one log line. The elements are walked once: a long list reads in linear time.
template <typename Read>
void forEachDict(const std::shared_ptr<plistDict>& root, const QString& key, Read read) {
    if (!root->Exists(key))
        return;
    const auto array = arrayNode(root, key);
    if (!array) {
        logLine(QStringLiteral("\"%1\" is not a list; it is read as empty").arg(key));
        return;
    }
    // Reading adds missing keys to the elements, never elements to the array.
    const QList<std::shared_ptr<plistDict>> elements = array->Children();
    qint32 dicts = 0;
    for (const auto& node : elements) {
        if (node && !node->isArray) {
            read(node);
            ++dicts;
        }
    }
    if (dicts < array->count())
        logLine(QStringLiteral("%1 entries of \"%2\" are not settings records and were skipped")
                    .arg(array->count() - dicts)
                    .arg(key));
}

void writeAccount(const std::shared_ptr<plistDict>& node, const Account& a) {
    node->SetString(kEmail, a.Email);
    node->SetString(QStringLiteral("MailServer"), a.MailServer);
    node->SetInteger(QStringLiteral("Port"), a.Port);
    node->SetString(Tranlation::_Gebruikersnaam(), a.Gebruikersnaam);
    node->SetString(QStringLiteral("Boxname"), a.Boxname);
    node->SetString(Tranlation::_Wachtwoord(), MyPref::EncodePassword(a.Wachtwoord));
    node->SetInteger(QStringLiteral("Interval"), a.Interval);
    node->SetBoolean(QStringLiteral("Sticky"), a.Sticky);
    node->SetBoolean(QStringLiteral("UNSeen"), a.UNSeen);
    node->SetInteger(Tranlation::_Geluid(), a.Geluid);
    node->SetString(kSoundFile, a.SoundFile);
    node->SetInteger(QStringLiteral("NotifyType"), a.NotifyType);
    node->SetBoolean(QStringLiteral("UseMsgCount"), a.UseMsgCount);
}

void writeAlert(const std::shared_ptr<plistDict>& node, const Alert& a) {
    node->SetString(kEmail, a.Email);
    node->SetInteger(Tranlation::_Geluid(), a.Geluid);
    node->SetString(kSoundFile, a.SoundFile);
}

// Replaces the array under key by one dict per record, written by write.
template <typename Record, typename Write>
void writeArray(const std::shared_ptr<plistDict>& root, const QString& key,
                const QList<std::shared_ptr<Record>>& records, Write write) {
    if (root->Exists(key))
        root->Remove(key);
    root->AddArray(key);
    auto array = root->child(key);
    if (!array)
        return;
    for (const auto& record : records) {
        const qsizetype before = array->Children().size();
        array->AppendDict();
        // The new element is the last child (found without a search, so long lists stay linear).
        if (array->Children().size() > before && record)
            write(array->Children().last(), *record);
    }
}
} // namespace

QString MyPref::SettingsFile() {
    return SpecialFolder::Preferences() + QLatin1Char('/') + Tranlation::_PrefFile();
}

QString MyPref::PasswordKey() {
    const QString fromEnvironment = qEnvironmentVariable("VANTLER_PASSWORD_KEY");
    return fromEnvironment.isEmpty() ? QStringLiteral("Koffers Wander Q") : fromEnvironment;
}

QStringList MyPref::NotificationNames() {
    return registeredNames();
}

QString MyPref::EncodePassword(const QString& password) {
    return Base64::Encode(PasswordCipher::Encrypt(password.toUtf8(), PasswordKey(), 0), kBase64Line);
}

QString MyPref::DecodePassword(const QString& stored) {
    const QByteArray sealed = Base64::Decode(stored);
    if (sealed.isEmpty() && !stored.trimmed().isEmpty()) {
        // Not the stored form (a password typed into the file by hand, say); never echoed.
        logLine(QStringLiteral("a stored password is not Base64 text; it reads as empty"));
        return {};
    }
    return QString::fromUtf8(PasswordCipher::Decrypt(sealed, PasswordKey(), 0));
}

void MyPref::ReadPreferences() {
    Preferences = MyPrefs();
    Prefs = std::make_shared<plist>(SettingsFile());
    const auto root = Prefs->root;

    Accounts.clear();
    QStringList names{Tranlation::_Algemeen(), Tranlation::_Alerts(), Tranlation::XAlerts()};
    forEachDict(root, kAccounts, [&](const auto& node) { Accounts.append(readAccount(node, names)); });

    Alerts.clear();
    forEachDict(root, kAlerts, [&](const auto& node) { Alerts.append(readAlert(node)); });

    Preferences.ColumWidths =
        root->GetString(QStringLiteral("ColumWidths"), QStringLiteral("5%, 30%, 30%, *"));
    Preferences.WinLeft = root->GetInteger(QStringLiteral("WinLeft"), -1);
    Preferences.Wintop = root->GetInteger(QStringLiteral("Wintop"), -1);
    Preferences.WinHeight = root->GetInteger(QStringLiteral("WinHeight"), -1);
    Preferences.WinWidth = root->GetInteger(QStringLiteral("WinWidth"), -1);

    registeredNames() = names;
    if (GrowlRunning && myGrowl && myGrowl->IsInstalled() && myGrowl->LaunchIfInstalled() &&
        myGrowl->IsRunning()) {
        QString name = QCoreApplication::applicationName();
        if (name.isEmpty())
            name = QStringLiteral("Vantler");
        myGrowl->SetApplicationName(name);
        myGrowl->SetDefaultNotificationArray(names);
        myGrowl->SetAllNotificationArray(names);
        myGrowl->Register();
    }
}

void MyPref::WritePreferences() {
    // Without a preceding read, the file is opened now so that what it holds is kept.
    if (!Prefs)
        Prefs = std::make_shared<plist>(SettingsFile());
    const auto root = Prefs->root;

    writeArray(root, kAccounts, Accounts, writeAccount);
    writeArray(root, kAlerts, Alerts, writeAlert);

    root->SetString(QStringLiteral("ColumWidths"), Preferences.ColumWidths);
    root->SetInteger(QStringLiteral("WinLeft"), Preferences.WinLeft);
    root->SetInteger(QStringLiteral("Wintop"), Preferences.Wintop);
    root->SetInteger(QStringLiteral("WinHeight"), Preferences.WinHeight);
    root->SetInteger(QStringLiteral("WinWidth"), Preferences.WinWidth);

    // The store logs why a save failed, with the path (and refuses to write over a file it
    // could not read).
    Prefs->Save();
}

void MyPref::Release() {
    Preferences = MyPrefs();
    Prefs.reset();
    Accounts.clear();
    Alerts.clear();
    myGrowl.reset();
    GrowlRunning = false;
}
