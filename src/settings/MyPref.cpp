#include "settings/MyPref.h"

#include "platform/Base64.h"
#include "platform/PasswordCipher.h"
#include "platform/PosixFile.h"
#include "platform/SpecialFolder.h"
#include "platform/SystemLog.h"
#include "plist/plist.h"
#include "settings/SettingsFileAside.h"
#include "settings/SettingsFileState.h"
#include "settings/Tranlation.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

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

// What the last read found; the first save moves the file aside when it says so.
SettingsTrouble& trouble() {
    static SettingsTrouble found;
    return found;
}
bool& asidePending() {
    static bool pending = false;
    return pending;
}
// What the file held when it was read or last written: a save compares the file with it.
SettingsFileState& knownState() {
    static SettingsFileState state;
    return state;
}
std::shared_ptr<const PlistFileWriter>& fileWriter() {
    static std::shared_ptr<const PlistFileWriter> writer;
    return writer;
}
std::shared_ptr<plist> openFile(const QString& file) {
    return std::make_shared<plist>(file, file, fileWriter());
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

// Why an existing settings file could not be read, in words for the user.
QString unreadableReason(const QString& file, const QString& storeMessage) {
    const QFileInfo info(file);
    if (info.isDir())
        return Tranlation::_IsAFolder();
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        QString why = Tranlation::_CannotBeOpened().arg(in.errorString());
        if (info.ownerId() != ::geteuid())
            why += Tranlation::_OtherUsersFile();
        return why;
    }
    if (storeMessage.startsWith(QLatin1String("Not a complete")))
        return Tranlation::_CutOff();
    if (storeMessage.startsWith(QLatin1String("Not a plist file")))
        return Tranlation::_NotAPlist();
    if (storeMessage.startsWith(QLatin1String("Could not convert")))
        return Tranlation::_NotConverted();
    if (storeMessage.startsWith(QLatin1String("Could not read")))
        return Tranlation::_WrongEncoding();
    return storeMessage;
}

// The record's keys (of those the program reads) that hold a dict or an array: a save, which
// writes the record anew from what was read, would lose them.
QStringList containerKeys(const std::shared_ptr<plistDict>& node, const QStringList& keys) {
    QStringList found;
    for (const QString& key : keys) {
        const QString type = node->GetType(key);
        if (type == QLatin1String("dict") || type == QLatin1String("array"))
            found << key;
    }
    return found;
}

QStringList accountKeys() {
    return {kEmail,
            Tranlation::_Gebruikersnaam(),
            QStringLiteral("Interval"),
            QStringLiteral("MailServer"),
            QStringLiteral("Port"),
            Tranlation::_Wachtwoord(),
            QStringLiteral("Sticky"),
            QStringLiteral("UNSeen"),
            Tranlation::_Geluid(),
            kSoundFile,
            QStringLiteral("Boxname"),
            QStringLiteral("NotifyType"),
            QStringLiteral("UseMsgCount")};
}

QStringList alertKeys() {
    return {kEmail, Tranlation::_Geluid(), kSoundFile};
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
    const QString stored = node->GetString(Tranlation::_Wachtwoord());
    bool deciphered = true;
    account->Wachtwoord = MyPref::DecodePassword(stored, &deciphered);
    if (!deciphered)
        account->KeptPassword = stored;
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
// with one log line and noted in shape (a save would drop it). The elements are walked once: a
// long list reads in linear time.
template <typename Read>
void forEachDict(const std::shared_ptr<plistDict>& root, const QString& key, QStringList& shape, Read read) {
    if (!root->Exists(key))
        return;
    const auto array = arrayNode(root, key);
    if (!array) {
        logLine(QStringLiteral("\"%1\" is not a list; it is read as empty").arg(key));
        shape << Tranlation::_NotAList().arg(key, root->GetType(key));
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
    if (dicts < array->count()) {
        logLine(QStringLiteral("%1 entries of \"%2\" are not settings records and were skipped")
                    .arg(array->count() - dicts)
                    .arg(key));
        const qint32 skipped = array->count() - dicts;
        shape << (skipped == 1 ? Tranlation::_EntryNotRecord().arg(key)
                               : Tranlation::_EntriesNotRecords().arg(skipped).arg(key));
    }
}

void writeAccount(const std::shared_ptr<plistDict>& node, const Account& a) {
    node->SetString(kEmail, a.Email);
    node->SetString(QStringLiteral("MailServer"), a.MailServer);
    node->SetInteger(QStringLiteral("Port"), a.Port);
    node->SetString(Tranlation::_Gebruikersnaam(), a.Gebruikersnaam);
    node->SetString(QStringLiteral("Boxname"), a.Boxname);
    // A password that could not be deciphered goes back as it was stored until a new one is typed.
    node->SetString(Tranlation::_Wachtwoord(), a.PasswordUnreadable() && a.Wachtwoord.isEmpty()
                                                   ? a.KeptPassword
                                                   : MyPref::EncodePassword(a.Wachtwoord));
    node->SetInteger(QStringLiteral("Interval"), a.Interval);
    node->SetBoolean(QStringLiteral("Sticky"), a.Sticky);
    node->SetBoolean(QStringLiteral("UNSeen"), a.UNSeen);
    node->SetInteger(Tranlation::_Geluid(), a.Geluid);
    node->SetString(kSoundFile, a.SoundFile);
    node->SetInteger(QStringLiteral("NotifyType"), a.NotifyType);
    node->SetBoolean(QStringLiteral("UseMsgCount"), a.UseMsgCount);
}

// The file a write to path replaces: path itself, or where its chain of links ends.
QString linkEnd(const QString& path) {
    QFileInfo info(QFileInfo(path).absoluteFilePath());
    for (int depth = 0; depth < 64 && info.isSymLink(); ++depth)
        info.setFile(QFileInfo(info.symLinkTarget()).absoluteFilePath());
    return info.absoluteFilePath();
}

// Why the settings cannot go into folder; empty when it is a folder.
QString folderProblem(const QString& folder) {
    if (QFileInfo(folder).isDir())
        return {};
    // The first entry on the way that is there tells why the folder is not.
    QString at = folder;
    while (!QFileInfo::exists(at) && QFileInfo(at).absolutePath() != at)
        at = QFileInfo(at).absolutePath();
    if (QFileInfo::exists(at) && !QFileInfo(at).isDir())
        return Tranlation::_NotAFolderAt().arg(at);
    return Tranlation::_NoSuchFolder().arg(folder);
}

// Why the store did not write file, in words for the user.
QString saveFailureReason(const QString& file, const plist& store) {
    const QString why = store.saveFailure.isEmpty() ? store.errorMessage : store.saveFailure;
    const QString folder = QFileInfo(linkEnd(file)).absolutePath();
    if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0)
        return Tranlation::_FolderNotWritableTo().arg(folder, why);
    return why;
}

// Mode 0600 for an existing settings file (a link's target), when it has another.
void ownerOnly(const QString& file) {
    const QByteArray path = QFile::encodeName(file);
    struct stat st {};
    if (::stat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & 07777) == 0600)
        return;
    if (::chmod(path.constData(), 0600) != 0)
        logLine(QStringLiteral("could not make %1 readable by its owner only (%2)")
                    .arg(file, PosixFile::ErrorText(errno)));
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
    const QString folder = SpecialFolder::Preferences();
    if (folder.isEmpty())
        return {};
    return folder + QLatin1Char('/') + Tranlation::_PrefFile();
}

void MyPref::SetFileWriterForTests(std::shared_ptr<const PlistFileWriter> writer) {
    fileWriter() = std::move(writer);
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

QString MyPref::DecodePassword(const QString& stored, bool* deciphered) {
    const QByteArray sealed = Base64::Decode(stored);
    if (sealed.isEmpty() && !stored.trimmed().isEmpty()) {
        // Not the stored form (a password typed into the file by hand, say); never echoed.
        if (deciphered)
            *deciphered = false;
        else
            logLine(QStringLiteral("a stored password is not Base64 text; it reads as empty"));
        return {};
    }
    return QString::fromUtf8(PasswordCipher::Decrypt(sealed, PasswordKey(), 0, deciphered));
}

const SettingsTrouble& MyPref::Trouble() {
    return trouble();
}

void MyPref::ReadPreferences() {
    Preferences = MyPrefs();
    SettingsTrouble found;
    found.file = SettingsFile();
    // Taken before the store reads: a change made after this is seen at the next save.
    knownState() = SettingsFileState::Of(found.file);
    Prefs = openFile(found.file);
    const auto root = Prefs->root;
    if (!Prefs->CanSave())
        found.unreadable = unreadableReason(found.file, Prefs->errorMessage);

    Accounts.clear();
    QStringList names{Tranlation::_Algemeen(), Tranlation::_Alerts(), Tranlation::XAlerts()};
    const QStringList aKeys = accountKeys();
    forEachDict(root, kAccounts, found.wrongShape, [&](const auto& node) {
        const QStringList lost = containerKeys(node, aKeys);
        Accounts.append(readAccount(node, names));
        const Account& account = *Accounts.last();
        const QString label = account.Email.isEmpty() ? Tranlation::_AccountNumber().arg(Accounts.size())
                                                      : QStringLiteral("\"%1\"").arg(account.Email);
        if (!lost.isEmpty())
            found.wrongShape << (lost.size() == 1 ? Tranlation::_NotPlainValue()
                                                  : Tranlation::_NotPlainValues())
                                    .arg(lost.join(QStringLiteral(", ")), label);
        if (account.PasswordUnreadable()) {
            found.needPassword << (account.Email.isEmpty() ? label : account.Email);
            // The address is no secret; the stored text and the key never reach the log.
            logLine(QStringLiteral("the stored password of %1 could not be deciphered (another password "
                                   "key, or a changed file); it is kept as stored and the account is not "
                                   "checked until its password is entered again")
                        .arg(label));
        }
    });

    Alerts.clear();
    const QStringList lKeys = alertKeys();
    forEachDict(root, kAlerts, found.wrongShape, [&](const auto& node) {
        const QStringList lost = containerKeys(node, lKeys);
        if (!lost.isEmpty())
            found.wrongShape << (lost.size() == 1 ? Tranlation::_AlertNotPlainValue()
                                                  : Tranlation::_AlertNotPlainValues())
                                    .arg(lost.join(QStringLiteral(", ")))
                                    .arg(Alerts.size() + 1);
        Alerts.append(readAlert(node));
    });
    // A file that could not be read gives no records worth a word of their own.
    if (!found.unreadable.isEmpty())
        found.wrongShape.clear();

    asidePending() = found.KeepsFile();
    if (found.KeepsFile()) {
        found.aside = SettingsFileAside::Name(found.file, SystemLog::Now());
        SettingsFileAside::CanMove(found.file, &found.cannotMove);
        logLine(
            found.file + QStringLiteral(" is kept from saves until it is moved aside: ") +
            (found.unreadable.isEmpty() ? found.wrongShape.join(QStringLiteral("; ")) : found.unreadable));
    }
    trouble() = found;

    Preferences.ColumWidths =
        root->GetString(QStringLiteral("ColumWidths"), QLatin1String(MyPrefs::DefaultColumWidths));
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

// Before the first save after a read that found the file unreadable or records of the wrong
// shape: the file is moved aside (never deleted), and a file that could not be read is replaced
// by a new tree. False, with the reason in outcome, when the file is still there and must not be
// written over. A file changed since the read is no longer the one the user was told of at the
// start: where it went is told again.
bool MyPref::MoveAsideBeforeSave(SettingsSaveOutcome& outcome) {
    if (!asidePending())
        return true;
    SettingsTrouble& found = trouble();
    if (SettingsFileAside::Present(found.file)) {
        const bool changed = SettingsFileState::Of(found.file) != knownState();
        QString movedTo;
        QString moveWhy;
        if (!SettingsFileAside::Move(found.file, found.aside, &movedTo, &moveWhy)) {
            logLine(QStringLiteral("not saved: %1 could not be moved aside to %2 (%3)")
                        .arg(found.file, found.aside, moveWhy));
            outcome.failed = Tranlation::_UnreadableNotMoved().arg(found.aside, moveWhy);
            return false;
        }
        found.aside = movedTo;
        if (changed)
            outcome.changedAside = movedTo;
        logLine(
            QStringLiteral("%1 was moved to %2; a new settings file is written").arg(found.file, movedTo));
    }
    asidePending() = false;
    knownState() = SettingsFileState();
    if (!Prefs->CanSave())
        Prefs = openFile(found.file);
    return true;
}

// A file that is not what was read or last written was changed by another program: that version
// is moved aside whole (a link as a link) before ours is written. False when it could not be.
bool MyPref::MoveAsideWhenChanged(const QString& file, SettingsSaveOutcome& outcome) {
    const SettingsFileState now = SettingsFileState::Of(file);
    // Removed meanwhile: nothing there to keep.
    if (now == knownState() || !now.Present())
        return true;
    const QString aside = SettingsFileAside::ChangedName(file, SystemLog::Now());
    QString movedTo;
    QString why;
    if (!SettingsFileAside::Move(file, aside, &movedTo, &why)) {
        logLine(QStringLiteral("not saved: %1 was changed by another program and could not be moved aside "
                               "to %2 (%3)")
                    .arg(file, aside, why));
        outcome.failed = Tranlation::_ChangedNotKept().arg(aside, why);
        return false;
    }
    logLine(
        QStringLiteral("%1 was changed by another program; that version was moved to %2").arg(file, movedTo));
    outcome.changedAside = movedTo;
    knownState() = SettingsFileState();
    return true;
}

SettingsSaveOutcome MyPref::WritePreferences() {
    // Without a preceding read, the file is opened now so that what it holds is kept.
    if (!Prefs) {
        const QString file = SettingsFile();
        knownState() = SettingsFileState::Of(file);
        Prefs = openFile(file);
    }
    SettingsSaveOutcome outcome;
    outcome.file = Prefs->isBinary ? Prefs->org : Prefs->SavePath();
    if (outcome.file.isEmpty()) {
        // Never a file relative to wherever we run, nor one under "/".
        outcome.noFolder = true;
        logLine(QStringLiteral("not saved: neither HOME nor XDG_CONFIG_HOME is set, so there is no folder "
                               "for the settings"));
        return outcome;
    }
    if (const QString why = folderProblem(QFileInfo(outcome.file).absolutePath()); !why.isEmpty()) {
        outcome.failed = why;
        logLine(QStringLiteral("not saved: %1 (%2)").arg(outcome.file, why));
        return outcome;
    }
    if (!MoveAsideBeforeSave(outcome))
        return outcome;
    if (!MoveAsideWhenChanged(outcome.file, outcome))
        return outcome;
    const auto root = Prefs->root;

    writeArray(root, kAccounts, Accounts, writeAccount);
    writeArray(root, kAlerts, Alerts, writeAlert);

    root->SetString(QStringLiteral("ColumWidths"), Preferences.ColumWidths);
    root->SetInteger(QStringLiteral("WinLeft"), Preferences.WinLeft);
    root->SetInteger(QStringLiteral("Wintop"), Preferences.Wintop);
    root->SetInteger(QStringLiteral("WinHeight"), Preferences.WinHeight);
    root->SetInteger(QStringLiteral("WinWidth"), Preferences.WinWidth);

    // The file holds the enciphered passwords (and the built-in key is public): only the user may
    // read it. Set before the save, the new file takes the mode over; checked again after it, for
    // a file that was not the user's to change.
    ownerOnly(outcome.file);
    // The store logs why a save failed, with the path (and refuses to write over a file it
    // could not read).
    if (!Prefs->Save()) {
        outcome.failed = saveFailureReason(outcome.file, *Prefs);
        return outcome;
    }
    ownerOnly(outcome.file);
    knownState() = SettingsFileState::Of(outcome.file);
    return outcome;
}

void MyPref::Release() {
    trouble() = SettingsTrouble();
    asidePending() = false;
    knownState() = SettingsFileState();
    Preferences = MyPrefs();
    Prefs.reset();
    Accounts.clear();
    Alerts.clear();
    myGrowl.reset();
    GrowlRunning = false;
}
