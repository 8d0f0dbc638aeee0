#include "app/SettingsMessages.h"

#include "settings/SettingsTrouble.h"
#include "settings/Tranlation.h"

#include <QMessageBox>

QMessageBox* SettingsMessages::Show(const SettingsTrouble& trouble, const QString& title,
                                    const Notify& notify) {
    const QString notice = trouble.PasswordNotice();
    if (!notice.isEmpty() && notify)
        notify(Tranlation::_Alerts(), SettingsTrouble::PasswordNoticeTitle(), notice, true);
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
