/*
 * Builds the start-up texts from what reading the settings file found, filling each localised
 * text's placeholders with QString::arg.
 */
#include "settings/SettingsTrouble.h"

#include "settings/Tranlation.h"

QString SettingsTrouble::FileMessage() const {
    if (!KeepsFile())
        return {};
    QString text;
    // An unreadable file outranks the wrongShape parts, so only one of the two reasons is shown.
    if (!unreadable.isEmpty())
        text = Tranlation::_FileUnreadable().arg(file, unreadable);
    else
        text = Tranlation::_FilePartUnreadable().arg(file, wrongShape.join(QStringLiteral("; ")));
    // The message ends with one of two tails: why the file cannot be moved, or where the next save
    // moves it.
    if (!cannotMove.isEmpty())
        return text + Tranlation::_FileNotMovable().arg(cannotMove);
    return text + Tranlation::_FileMovedAtSave().arg(aside);
}

QString SettingsTrouble::PasswordNotice() const {
    if (needPassword.isEmpty())
        return {};
    const QString accounts = needPassword.join(QStringLiteral(", "));
    // Example: needPassword {a, b} gives "a, b" in the plural text; {a} alone gives the singular
    // text.
    if (needPassword.size() == 1)
        return Tranlation::_PasswordUnreadable().arg(accounts);
    return Tranlation::_PasswordsUnreadable().arg(accounts);
}

QString SettingsTrouble::PasswordNoticeTitle() {
    return Tranlation::_PasswordNeeded();
}
