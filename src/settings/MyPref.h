#pragma once

#include "settings/Account.h"
#include "settings/Alert.h"
#include "settings/MyPrefs.h"
#include "settings/NotificationBinding.h"
#include "settings/SettingsSaveOutcome.h"
#include "settings/SettingsTrouble.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

class PlistFileWriter;
class plist;

// The settings module: the accounts, the alerts and the mail-window geometry in memory, the
// open settings file, and the notification binding's state. The file is read once at start-up
// (ReadPreferences) and written when the preferences window closes and at quit
// (WritePreferences). Both run straight through, without handing control to the event loop.
class MyPref {
public:
    // True when the notification binding was loaded at start-up (set by the application).
    static bool GrowlRunning;
    // The notification binding, when there is one (set by the application before reading).
    static std::shared_ptr<NotificationBinding> myGrowl;
    static MyPrefs Preferences;
    static QList<std::shared_ptr<Account>> Accounts;
    static QList<std::shared_ptr<Alert>> Alerts;
    // The settings file's tree as read; WritePreferences changes and saves it.
    static std::shared_ptr<plist> Prefs;

    // Loads everything from the settings file, then registers the notification names.
    static void ReadPreferences();
    // Writes the lists and the geometry into the tree and saves the file. A file that another
    // program changed since it was read or last written is first moved aside (never merged).
    // The result says what the user must be told: why nothing was written, or where the other
    // version went.
    static SettingsSaveOutcome WritePreferences();
    // Releases the module's objects at shutdown, in the program's order.
    static void Release();

    // The settings file: the localisable file name in the user's configuration folder; empty
    // when there is no such folder (neither HOME nor XDG_CONFIG_HOME set).
    static QString SettingsFile();
    // The key of the stored passwords: VANTLER_PASSWORD_KEY when set, else the built-in text.
    static QString PasswordKey();
    // The names registered at the last ReadPreferences (general, errors, alerts, then every
    // non-empty account address), whether or not a binding took them.
    static QStringList NotificationNames();

    // What the last ReadPreferences found that the user must be told (a file not read, or read
    // in part; passwords not deciphered). The first save moves such a file aside.
    static const SettingsTrouble& Trouble();

    // The stored form of a password (enciphered, Base64 in lines of 76) and back. A stored text
    // that does not decipher gives the empty text; with deciphered, *deciphered says so (and the
    // caller logs), without it a line is logged.
    static QString EncodePassword(const QString& password);
    static QString DecodePassword(const QString& stored, bool* deciphered = nullptr);

    // The writer that files opened from now on save through (a full disk, in tests); nullptr
    // restores the ordinary one.
    static void SetFileWriterForTests(std::shared_ptr<const PlistFileWriter> writer);

private:
    static bool MoveAsideBeforeSave(SettingsSaveOutcome& outcome);
    static bool MoveAsideWhenChanged(const QString& file, SettingsSaveOutcome& outcome);
};
