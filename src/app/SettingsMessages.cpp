/*
 * Turns settings results into messages for the user. Show posts the password notice through the
 * Notify callback under a fixed key, so that it can be withdrawn later, and opens a warning box
 * for a file message. TellSaved posts a sticky notice without a key. PasswordsEntered tells when
 * the password notice has had its answer.
 */
#include "app/SettingsMessages.h"

#include "settings/Account.h"
#include "settings/SettingsSaveOutcome.h"
#include "settings/SettingsTrouble.h"
#include "settings/Tranlation.h"

#include <QMessageBox>
#include <algorithm>

QMessageBox* SettingsMessages::Show(const SettingsTrouble& trouble, const QString& title,
                                    const Notify& notify) {
    const QString notice = trouble.PasswordNotice();
    // A null Notify skips only the notice; the file message box is still shown.
    if (!notice.isEmpty() && notify)
        notify(PasswordNoticeKey(), Tranlation::_Alerts(), SettingsTrouble::PasswordNoticeTitle(), notice,
               true);
    const QString text = trouble.FileMessage();
    if (text.isEmpty())
        return nullptr;
    auto* box = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok);
    box->setObjectName(QStringLiteral("SettingsFileMessage"));
    box->setTextFormat(Qt::PlainText); // a file name is shown as it is
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Shown, not opened: open() would make it window-modal. Nothing waits for it.
    box->setWindowModality(Qt::NonModal);
    box->show();
    return box;
}

bool SettingsMessages::TellSaved(const SettingsSaveOutcome& saved, const QString& title,
                                 const Notify& notify) {
    const QString text = saved.Message();
    if (text.isEmpty())
        return false;
    // The key is empty, so this notice cannot be withdrawn; true is returned even when notify is
    // null.
    if (notify)
        notify(QString(), Tranlation::_Alerts(), title, text, true);
    return true;
}

QString SettingsMessages::PasswordNoticeKey() {
    return QStringLiteral("settings/password-needed");
}

bool SettingsMessages::PasswordsEntered(const SettingsSaveOutcome& saved,
                                        const QList<std::shared_ptr<Account>>& accounts) {
    // Null account entries are skipped; a save that was not written gives false, whatever the
    // accounts.
    return saved.Written() && std::none_of(accounts.cbegin(), accounts.cend(), [](const auto& account) {
               return account && account->PasswordUnreadable();
           });
}
