#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <memory>

class Account;
class QMessageBox;
struct SettingsSaveOutcome;
struct SettingsTrouble;

// Tells the user what the settings file gave and took: at start-up a message box, which leaves
// the program running, about a file that is not used as it stands (named, with the reason and
// where it goes at the next save), and one notice naming the accounts whose password must be
// entered again; at quit a notice about a save that failed or a file kept aside.
class SettingsMessages {
public:
    // Posts a notice; a non-empty key names the notice so that it can be withdrawn later.
    using Notify = std::function<void(const QString& key, const QString& name, const QString& title,
                                      const QString& description, bool sticky)>;
    // The message box it opened (it deletes itself when closed), or nullptr.
    static QMessageBox* Show(const SettingsTrouble& trouble, const QString& title, const Notify& notify);
    // Tells what a save at quit says, as a notice that stays (no window outlives the program).
    // True when there was something to tell.
    static bool TellSaved(const SettingsSaveOutcome& saved, const QString& title, const Notify& notify);

    // The key of the notice about passwords that must be entered again.
    static QString PasswordNoticeKey();
    // Whether that notice has had its answer: after a save that was written, no account still
    // waits for a new password (each has one, or is gone).
    static bool PasswordsEntered(const SettingsSaveOutcome& saved,
                                 const QList<std::shared_ptr<Account>>& accounts);
};
