#pragma once

#include <QList>
#include <QString>

// What a new message sets off: by the account's notification type a notice and/or the account's
// sound, then for every alert whose fragment occurs in the sender's address a sticky notice and
// the alert's sound. Plain data in, a list of steps out, so the choice is testable without a
// screen or a speaker.
class Announcement {
public:
    struct AccountSide {
        QString email;
        qint32 notifyType = 0;
        bool sticky = false;
        qint32 sound = 0; // sound number: 1-12 project sounds, 14 the file, else none
        QString soundFile;
    };
    struct AlertSide {
        QString fragment;
        qint32 row = 0; // as stored: the sound number plus one
        QString soundFile;
    };
    struct Texts {
        QString from;       // "From"
        QString sub;        // "Ond: "
        QString alertsName; // the alerts notification name
    };
    struct Step {
        enum Kind { Notice, Sound } kind = Notice;
        QString name;
        QString title;
        QString description;
        bool sticky = false;
        qint32 sound = 0;
        QString soundFile;
        bool operator==(const Step&) const = default;
    };

    // The notice text: from word, ": ", name, a line feed, sub word, subject; name and subject
    // as ShownText shows them, so the line feed is the only one.
    static QString Text(const Texts& texts, const QString& name, const QString& subject);
    // Whether a sound number plays something (1-12, or 14 with a file named).
    static bool Plays(qint32 sound, const QString& soundFile);
    // An alert matches when its fragment is not empty and occurs in the address, in any letter case.
    static bool Matches(const QString& fragment, const QString& address);
    static QList<Step> Plan(const AccountSide& account, const QList<AlertSide>& alerts, const Texts& texts,
                            const QString& name, const QString& address, const QString& subject);
};
