#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// What an account submenu holds: the Browse item (once the listing is complete), then one sender
// per name and address in the order first met, each with its subjects in listing order. Sender
// and subject titles are the server's texts as ShownText shows them.
class AccountMenuModel {
public:
    struct Subject {
        QString title;
        quint32 uid = 0;
    };
    struct Sender {
        QString name;
        QString address;
        QList<Subject> subjects;
    };

    void Clear();
    void Add(const QString& name, const QString& address, const QString& subject, quint32 uid);
    void SetBrowse() { myBrowse = true; }
    bool HasBrowse() const { return myBrowse; }
    const QList<Sender>& Senders() const { return mySenders; }
    // The menu as lines: the Browse title, sender names, subjects indented by two blanks.
    QStringList Lines(const QString& browseTitle) const;

private:
    QList<Sender> mySenders;
    QHash<QString, qsizetype> myIndex; // name and address -> index in mySenders
    bool myBrowse = false;
};
