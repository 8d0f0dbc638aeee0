// Which of a menu's items a new listing keeps, moves, makes and drops.

#include "checker/MenuOrder.h"

#include <gtest/gtest.h>

namespace {

QStringList Keys(const char* letters) {
    QStringList keys;
    for (const char* c = letters; *c; ++c)
        keys << QString(QChar::fromLatin1(*c));
    return keys;
}

// The menu after the plan is carried out as the submenu does it: gone items out, then from the
// first wanted key on, a new or moved item put before the next item that stays in place.
QStringList Apply(const QStringList& present, const QStringList& wanted, const MenuOrder& order) {
    QStringList menu;
    for (qsizetype i = 0; i < present.size(); ++i)
        if (!order.gone.contains(i))
            menu << present[i];
    QStringList before(wanted.size());
    QString next;
    for (qsizetype w = wanted.size() - 1; w >= 0; --w) {
        before[w] = next;
        if (order.inPlace[w])
            next = present[order.kept[w]];
    }
    for (qsizetype w = 0; w < wanted.size(); ++w) {
        if (order.inPlace[w])
            continue;
        menu.removeOne(wanted[w]);
        menu.insert(before[w].isNull() ? menu.size() : menu.indexOf(before[w]), wanted[w]);
    }
    return menu;
}

TEST(MenuOrder, KeepsWhatStaysInPlaceAndMovesOrMakesOnlyWhatMust) {
    const struct {
        const char* name;
        const char* present;
        const char* wanted;
        int made;  // new items
        int moved; // kept items taken out and put back
    } cases[] = {
        {"the same listing changes nothing", "abcde", "abcde", 0, 0},
        {"a first listing makes every item", "", "abc", 3, 0},
        {"the newest sender arrives, the oldest goes", "abcde", "bcdef", 1, 0},
        {"one item in the middle goes", "abcde", "abde", 0, 0},
        {"one item moved to the end moves alone", "abcde", "bcdea", 0, 1},
        {"one item moved to the front moves alone", "abcde", "eabcd", 0, 1},
        {"two swapped: one moves", "abcde", "abdce", 0, 1},
        {"reversed: all but one move", "abcd", "dcba", 0, 3},
        {"everything gone", "abc", "", 0, 0},
        {"nothing in common", "abc", "xyz", 3, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList present = Keys(c.present), wanted = Keys(c.wanted);
        const MenuOrder order = MenuOrder::Plan(present, wanted);
        ASSERT_EQ(order.kept.size(), wanted.size());
        ASSERT_EQ(order.inPlace.size(), wanted.size());
        int made = 0, moved = 0;
        for (qsizetype w = 0; w < wanted.size(); ++w) {
            if (order.kept[w] < 0) {
                ++made;
                EXPECT_FALSE(order.inPlace[w]);
                continue;
            }
            EXPECT_EQ(present[order.kept[w]], wanted[w]);
            moved += order.inPlace[w] ? 0 : 1;
        }
        EXPECT_EQ(made, c.made);
        EXPECT_EQ(moved, c.moved);
        QStringList gone;
        for (qsizetype i : order.gone)
            gone << present[i];
        for (const QString& key : present)
            EXPECT_EQ(gone.contains(key), !wanted.contains(key)) << key.toStdString();
        // Carried out, the menu holds the wanted keys in the wanted order.
        EXPECT_EQ(Apply(present, wanted, order), wanted);
    }
}

TEST(MenuOrder, RepeatedKeysGetAnItemEach) {
    const MenuOrder order = MenuOrder::Plan(Keys("aab"), Keys("abb"));
    EXPECT_EQ(order.kept, (QList<qsizetype>{0, 2, -1}));
    EXPECT_EQ(order.gone, QList<qsizetype>{1});
}

} // namespace
