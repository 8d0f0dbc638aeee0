/*
 * Groups a mailbox listing into senders keyed by name and address, and picks what a menu lists.
 * Add files each message under its sender through myIndex and keeps that sender's highest UID.
 * ShownSenders and ShownSubjects both rank through Newest, which returns the original positions.
 * Lines writes the same choice out as text, with "more" counts for what is left out. myIndex holds
 * positions in mySenders, so Clear empties both together.
 */
#include "checker/AccountMenuModel.h"

#include "platform/ShownText.h"
#include "settings/Tranlation.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {
// Of n entries, the positions of the ShownMost with the highest UIDs, in their own order: linear
// time, however long the list.
template <typename UidAt> QList<qsizetype> Newest(qsizetype n, UidAt uidAt) {
    QList<qsizetype> shown;
    // Short lists are returned whole, as positions 0 to n-1, without looking at the UIDs.
    if (n <= AccountMenuModel::ShownMost) {
        shown.reserve(n);
        for (qsizetype i = 0; i < n; ++i)
            shown.append(i);
        return shown;
    }
    std::vector<std::pair<quint32, qsizetype>> byUid;
    byUid.reserve(static_cast<size_t>(n));
    for (qsizetype i = 0; i < n; ++i)
        byUid.emplace_back(uidAt(i), i);
    const auto cut = byUid.begin() + AccountMenuModel::ShownMost;
    // Highest UID first; of equal UIDs the later entry counts as newer.
    std::nth_element(byUid.begin(), cut - 1, byUid.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second > b.second;
    });
    shown.reserve(AccountMenuModel::ShownMost);
    for (auto it = byUid.begin(); it != cut; ++it)
        shown.append(it->second);
    // Sorting the picked positions brings back listing order.
    std::sort(shown.begin(), shown.end());
    return shown;
}
} // namespace

void AccountMenuModel::Clear() {
    mySenders.clear();
    myIndex.clear();
    myBrowse = false;
}

void AccountMenuModel::Add(const QString& name, const QString& address, const QString& subject, quint32 uid) {
    const std::pair<QString, QString> key(name, address);
    auto found = myIndex.constFind(key);
    qsizetype index;
    if (found == myIndex.constEnd()) {
        index = mySenders.size();
        mySenders.append(Sender{name, address, {}});
        myIndex.insert(key, index);
    } else {
        index = *found;
    }
    Sender& sender = mySenders[index];
    sender.subjects.append(Subject{subject, uid});
    // newest only ever rises, so one new message can bring a whole sender into the listed set.
    sender.newest = qMax(sender.newest, uid);
}

QList<qsizetype> AccountMenuModel::ShownSenders() const {
    return Newest(mySenders.size(), [this](qsizetype i) { return mySenders[i].newest; });
}

QList<qsizetype> AccountMenuModel::ShownSubjects(qsizetype sender) const {
    // An index out of range gives an empty list instead of reading past the end.
    if (sender < 0 || sender >= mySenders.size())
        return {};
    const QList<Subject>& subjects = mySenders[sender].subjects;
    return Newest(subjects.size(), [&subjects](qsizetype i) { return subjects[i].uid; });
}

QString AccountMenuModel::MoreText(qsizetype notListed) {
    return Tranlation::_More().arg(notListed);
}

QStringList AccountMenuModel::Lines(const QString& browseTitle) const {
    QStringList lines;
    if (myBrowse)
        lines << browseTitle;
    const QList<qsizetype> senders = ShownSenders();
    for (qsizetype i : senders) {
        const Sender& sender = mySenders[i];
        lines << ShownText::Of(sender.name);
        const QList<qsizetype> subjects = ShownSubjects(i);
        for (qsizetype j : subjects)
            lines << QLatin1String("  ") + ShownText::Of(sender.subjects[j].title);
        // Example: 250 subjects list 200, followed by a "more" item for 50.
        if (subjects.size() < sender.subjects.size())
            lines << QLatin1String("  ") + MoreText(sender.subjects.size() - subjects.size());
    }
    // The same count for the senders left out, placed after all listed senders.
    if (senders.size() < mySenders.size())
        lines << MoreText(mySenders.size() - senders.size());
    return lines;
}
