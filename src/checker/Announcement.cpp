/*
 * Builds the notice text for a new message and plans its announcement as a list of notice and
 * sound steps: the account's own steps first, then one notice and one sound per matching alert.
 */
#include "checker/Announcement.h"

#include "platform/ShownText.h"

QString Announcement::Text(const Texts& texts, const QString& name, const QString& subject) {
    return texts.from + QLatin1String(": ") + ShownText::Of(name) + u'\n' + texts.sub +
           ShownText::Of(subject);
}

bool Announcement::Plays(qint32 sound, const QString& soundFile) {
    // 13 plays nothing, and 14 plays only when a file is named.
    return (sound >= 1 && sound <= 12) || (sound == 14 && !soundFile.isEmpty());
}

bool Announcement::Matches(const QString& fragment, const QString& address) {
    // An empty fragment never matches; otherwise it would match every address.
    return !fragment.isEmpty() && address.contains(fragment, Qt::CaseInsensitive);
}

QList<Announcement::Step> Announcement::Plan(const AccountSide& account, const QList<AlertSide>& alerts,
                                             const Texts& texts, const QString& name, const QString& address,
                                             const QString& subject) {
    QList<Step> steps;
    const QString text = Text(texts, name, subject);
    auto sound = [&steps](qint32 number, const QString& file) {
        if (Plays(number, file))
            steps.append(Step{Step::Sound, {}, {}, {}, false, number, number == 14 ? file : QString()});
    };
    // Type 2 gives a notice, 1 a sound, 3 both; any other value gives neither.
    const bool notice = account.notifyType == 2 || account.notifyType == 3;
    const bool accountSound = account.notifyType == 1 || account.notifyType == 3;
    if (notice)
        steps.append(Step{Step::Notice, account.email, account.email, text, account.sticky, 0, {}});
    if (accountSound)
        sound(account.sound, account.soundFile);
    for (const AlertSide& alert : alerts) {
        if (!Matches(alert.fragment, address))
            continue;
        // Alert notices are always sticky, whatever the account's setting.
        steps.append(Step{Step::Notice, texts.alertsName, account.email, text, true, 0, {}});
        // The stored row is the sound number plus one: row 3 plays sound 2.
        sound(alert.row - 1, alert.soundFile);
    }
    return steps;
}
