#include "checker/AccountMenuModel.h"

#include "platform/ShownText.h"

void AccountMenuModel::Clear() {
    mySenders.clear();
    myIndex.clear();
    myBrowse = false;
}

void AccountMenuModel::Add(const QString& name, const QString& address, const QString& subject, quint32 uid) {
    const QString key = name + QChar(0) + address;
    auto found = myIndex.constFind(key);
    qsizetype index;
    if (found == myIndex.constEnd()) {
        index = mySenders.size();
        mySenders.append(Sender{ShownText::Of(name), address, {}});
        myIndex.insert(key, index);
    } else {
        index = *found;
    }
    mySenders[index].subjects.append(Subject{ShownText::Of(subject), uid});
}

QStringList AccountMenuModel::Lines(const QString& browseTitle) const {
    QStringList lines;
    if (myBrowse)
        lines << browseTitle;
    for (const Sender& sender : mySenders) {
        lines << sender.name;
        for (const Subject& subject : sender.subjects)
            lines << QLatin1String("  ") + subject.title;
    }
    return lines;
}
