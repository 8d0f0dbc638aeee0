#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

// What an account submenu holds: the Browse item (once the listing is complete), then one sender
// per name and address in the order first met, each with its subjects in listing order. Names and
// subjects are kept as the server sent them (shared with the rows) and made shown texts
// (ShownText) only for the items a menu lists, so a long listing costs no copy. A menu lists at most
// ShownMost senders (those with the newest messages, by UID) and as many subjects per sender
// (its newest); an item "... n more" then stands for the rest.
class AccountMenuModel {
public:
    static constexpr qsizetype ShownMost = 200;

    struct Subject {
        QString title;
        quint32 uid = 0;
    };
    struct Sender {
        QString name;
        QString address;
        QList<Subject> subjects;
        quint32 newest = 0; // the highest UID among its subjects
    };

    void Clear();
    void Add(const QString& name, const QString& address, const QString& subject, quint32 uid);
    void SetBrowse() { myBrowse = true; }
    bool HasBrowse() const { return myBrowse; }
    const QList<Sender>& Senders() const { return mySenders; }
    // The indexes of the senders a menu lists, in the order first met.
    QList<qsizetype> ShownSenders() const;
    // The indexes of a sender's subjects its menu lists, in listing order.
    QList<qsizetype> ShownSubjects(qsizetype sender) const;
    // The title of the item that stands for what a list leaves out.
    static QString MoreText(qsizetype notListed);
    // The menu as lines: the Browse title, sender names, subjects indented by two blanks.
    QStringList Lines(const QString& browseTitle) const;

private:
    QList<Sender> mySenders;
    // (name, address) -> index in mySenders; the strings are shared with the rows, not copied.
    QHash<std::pair<QString, QString>, qsizetype> myIndex;
    bool myBrowse = false;
};
