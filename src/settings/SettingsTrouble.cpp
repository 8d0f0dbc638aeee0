#include "settings/SettingsTrouble.h"

QString SettingsTrouble::FileMessage() const {
    if (!KeepsFile())
        return {};
    QString text;
    if (!unreadable.isEmpty())
        text = QStringLiteral("The settings file\n%1\ncould not be read: %2.\n\n").arg(file, unreadable);
    else
        text = QStringLiteral("Part of the settings file\n%1\ncould not be read as settings: %2. That part "
                              "is not used.\n\n")
                   .arg(file, wrongShape.join(QStringLiteral("; ")));
    if (!cannotMove.isEmpty())
        return text + QStringLiteral("The file is not written over, and it cannot be moved aside: %1. "
                                     "Changes to the settings are not saved until the file is repaired "
                                     "or removed.")
                          .arg(cannotMove);
    return text + QStringLiteral("The file is not written over. When the settings are next saved, it "
                                 "is moved to\n%1\nand a new settings file is written in its place.")
                      .arg(aside);
}

QString SettingsTrouble::PasswordNotice() const {
    if (needPassword.isEmpty())
        return {};
    const QString accounts = needPassword.join(QStringLiteral(", "));
    if (needPassword.size() == 1)
        return QStringLiteral("The stored password of %1 could not be deciphered (another password key, or a "
                              "changed file). The account is not checked; enter its password again in "
                              "Preferences and it is checked from the next start.")
            .arg(accounts);
    return QStringLiteral("The stored passwords of %1 could not be deciphered (another password key, or a "
                          "changed file). These accounts are not checked; enter their passwords again in "
                          "Preferences and they are checked from the next start.")
        .arg(accounts);
}

QString SettingsTrouble::PasswordNoticeTitle() {
    return QStringLiteral("Password needed");
}
