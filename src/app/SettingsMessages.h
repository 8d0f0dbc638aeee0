#pragma once

#include <QString>
#include <functional>

class QMessageBox;
struct SettingsTrouble;

// Tells the user at start-up what reading the settings file found: a message box, which leaves
// the program running, about a file that is not used as it stands (named, with the reason and
// where it goes at the next save), and one notice naming the accounts whose password must be
// entered again.
class SettingsMessages {
public:
    using Notify = std::function<void(const QString& name, const QString& title, const QString& description,
                                      bool sticky)>;
    // The message box it opened (it deletes itself when closed), or nullptr.
    static QMessageBox* Show(const SettingsTrouble& trouble, const QString& title, const Notify& notify);
};
