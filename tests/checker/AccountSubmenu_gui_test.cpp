// An account submenu kept from one listing to the next: each item keeps its place and shows that
// place's entry of the newest listing, so a tray host that exports the items keeps seeing the
// same ones (Qt exports each new item with a new id); only a menu longer than ever gets new items.

#include "CheckerFixture.h"
#include "checker/AccountMenuModel.h"
#include "checker/CheckCycle.h"
#include "settings/Tranlation.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QRegularExpression>

namespace {

struct Message {
    const char* name;
    quint32 uid;
    const char* subject;
};

AccountMenuModel Listing(const QList<Message>& messages) {
    AccountMenuModel model;
    for (const Message& m : messages)
        model.Add(m.name, QString(m.name).toLower() + "@x.org", m.subject, m.uid);
    model.SetBrowse();
    return model;
}

// The submenu opened as a user opens it: the lines it shows (subjects indented, with the UID the
// item fetches), every item it holds in menu order, shown or not (a sender's subjects after it),
// how many of those items no opening met before, and hidden items that would still act.
struct Opened {
    QStringList lines;
    QList<QAction*> items;
    int made = 0;
    QStringList acting; // hidden items that a stale click would still act on
};

Opened Open(QMenu* menu) {
    Opened opened;
    // Every item met is marked, so an item made anew counts even at a freed item's address.
    auto meet = [&opened](QAction* action, bool shown) {
        opened.items << action;
        if (!action->property("met").toBool()) {
            action->setProperty("met", true);
            ++opened.made;
        }
        auto* item = qobject_cast<MyCocoaMenuItemMBS*>(action);
        if (!shown && (!item || item->Kind != MenuItemKind::None))
            opened.acting << ShownText::Plain(action->text());
    };
    emit menu->aboutToShow();
    for (QAction* sender : menu->actions()) {
        const bool shown = sender->isVisible();
        meet(sender, shown);
        if (shown)
            opened.lines << ShownText::Plain(sender->text());
        QMenu* subjects = sender->menu();
        if (!subjects)
            continue;
        if (shown)
            emit subjects->aboutToShow();
        for (QAction* subject : subjects->actions()) {
            meet(subject, shown && subject->isVisible());
            if (!shown || !subject->isVisible())
                continue;
            auto* item = qobject_cast<MyCocoaMenuItemMBS*>(subject);
            QString line = "  " + ShownText::Plain(subject->text());
            if (item && item->Kind == MenuItemKind::Subject)
                line += QStringLiteral(" #%1").arg(item->Tag);
            opened.lines << line;
        }
    }
    return opened;
}

// Items keep their places: every item of the opening before is still there, in the same order.
bool KeptInOrder(const QList<QAction*>& before, const QList<QAction*>& now) {
    qsizetype at = 0;
    for (QAction* item : now)
        if (at < before.size() && before[at] == item)
            ++at;
    return at == before.size();
}

class KeptSubmenu : public CheckerFixture {
protected:
    void SetUp() override {
        CheckerFixture::SetUp();
        MakeWindow("127.0.0.1", 1);
    }
};

TEST_F(KeptSubmenu, ANewListingRetitlesTheItemsInPlaceAndMakesOnlyPlacesNeverHeld) {
    const QString browse = ShownText::MenuTitle(Tranlation::XBrowse());
    const struct {
        const char* name;
        QList<Message> listing;
        QStringList lines;
        int made; // items not there before
    } steps[] = {
        {"the first listing makes every item",
         {{"Ann", 1, "one"}, {"Ann", 2, "two"}, {"Bob", 3, "three & more"}},
         {browse, "Ann", "  one #1", "  two #2", "Bob", "  three && more #3"},
         6},
        {"the same listing again keeps every item",
         {{"Ann", 1, "one"}, {"Ann", 2, "two"}, {"Bob", 3, "three & more"}},
         {browse, "Ann", "  one #1", "  two #2", "Bob", "  three && more #3"},
         0},
        {"a new sender's message makes a place for its sender and subject",
         {{"Ann", 1, "one"}, {"Ann", 2, "two"}, {"Bob", 3, "three & more"}, {"Cy", 4, "four"}},
         {browse, "Ann", "  one #1", "  two #2", "Bob", "  three && more #3", "Cy", "  four #4"},
         2},
        {"a message gone hides its place",
         {{"Ann", 2, "two"}, {"Bob", 3, "three & more"}, {"Cy", 4, "four"}},
         {browse, "Ann", "  two #2", "Bob", "  three && more #3", "Cy", "  four #4"},
         0},
        {"a sender gone: the next one shows in its place, the last place is hidden",
         {{"Ann", 2, "TWO"}, {"Cy", 4, "four"}},
         {browse, "Ann", "  TWO #2", "Cy", "  four #4"},
         0},
        {"a sender now met first shows in the first place, its subjects in that place's menu",
         {{"Cy", 4, "four"}, {"Ann", 2, "TWO"}, {"Cy", 5, "five"}},
         {browse, "Cy", "  four #4", "  five #5", "Ann", "  TWO #2"},
         0},
        {"a menu longer than ever makes only the places it never had",
         {{"Cy", 4, "four"},
          {"Ann", 2, "TWO"},
          {"Cy", 5, "five"},
          {"Dee", 7, "seven"},
          {"Eve", 8, "eight"},
          {"Cy", 6, "six"}},
         {browse, "Cy", "  four #4", "  five #5", "  six #6", "Ann", "  TWO #2", "Dee", "  seven #7", "Eve",
          "  eight #8"},
         3},
    };
    Opened before;
    QPointer<QMenu> submenu;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        win->Submenu->Replace(Listing(step.listing), item.get());
        ASSERT_TRUE(win->Submenu->m);
        if (submenu) {
            EXPECT_EQ(win->Submenu->m.data(), submenu.data()) << "the submenu is kept";
        }
        submenu = win->Submenu->m;
        EXPECT_EQ(item->menu(), submenu.data());
        const Opened now = Open(submenu);
        EXPECT_EQ(now.lines, step.lines);
        EXPECT_EQ(now.made, step.made);
        EXPECT_TRUE(KeptInOrder(before.items, now.items)) << "an item left its place";
        EXPECT_EQ(now.acting, QStringList()) << "a hidden item would still act";
        before = now;
    }
}

// The worst case for a mailbox that runs for months: every listing brings only senders and
// subjects never seen. The items ever made stay those of the largest menu.
TEST_F(KeptSubmenu, ListingsOfOnlyNewSendersAndSubjectsMakeNoMoreItemsThanTheLargestMenu) {
    const qsizetype most = AccountMenuModel::ShownMost;
    // Subjects per sender of each listing's shape, in turn.
    QList<QList<int>> shapes{QList<int>(most + 3, 1), {4, 1, 2}, {6}};
    // Browse, a place per sender, "... n more"; each sender's menu as many places as its most.
    const int largest = 1 + int(most) + 1 + 6 + 1 + 2 + int(most - 3);
    quint32 uid = 0;
    int made = 0;
    Opened before;
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        AccountMenuModel model;
        const QList<int>& shape = shapes[round % shapes.size()];
        for (qsizetype k = 0; k < shape.size(); ++k) {
            const QString name = QStringLiteral("n%1.%2").arg(round).arg(k);
            for (int s = 0; s < shape[k]; ++s) {
                ++uid;
                model.Add(name, name + "@x.org", QStringLiteral("subject %1").arg(uid), uid);
            }
        }
        model.SetBrowse();
        QStringList expected;
        for (const QString& line : model.Lines(Tranlation::XBrowse()))
            expected << (line.startsWith("  ") ? "  " + ShownText::Plain(line.mid(2))
                                               : ShownText::Plain(line));
        win->Submenu->Replace(model, item.get());
        Opened now = Open(win->Submenu->m);
        for (QString& line : now.lines)
            line.remove(QRegularExpression(" #\\d+$"));
        ASSERT_EQ(now.lines.join('\n').toStdString(), expected.join('\n').toStdString());
        EXPECT_TRUE(KeptInOrder(before.items, now.items)) << "an item left its place";
        EXPECT_EQ(now.acting, QStringList()) << "a hidden item would still act";
        if (round >= shapes.size()) {
            EXPECT_EQ(now.made, 0) << "the menu is no longer than it was";
        }
        made += now.made;
        before = now;
    }
    EXPECT_EQ(made, largest);
}

// A mailbox that once held many senders, or a sender with many subjects, and then only a few:
// places hidden through many openings in a row go with their items, those still shown keep
// theirs, and the large listing back again shows whole.
TEST_F(KeptSubmenu, PlacesHiddenThroughManyOpeningsGoAndThoseShownKeepTheirItems) {
    QList<Message> large;
    for (quint32 uid = 1; uid <= 40; ++uid)
        large.append({uid <= 30 ? "Ann" : "x", uid, "many"});
    QList<QByteArray> names;
    for (int k = 0; k < 30; ++k)
        names << "s" + QByteArray::number(k);
    for (int k = 0; k < 30; ++k)
        large.append({names[k].constData(), quint32(100 + k), "one"});
    const QList<Message> small{{"Ann", 1, "one"}, {"Bob", 2, "two"}};
    auto held = [this] { // items of the submenu and of its senders' menus, shown or not
        qsizetype n = win->Submenu->m->actions().size();
        for (QAction* sender : win->Submenu->m->actions())
            if (QMenu* subjects = sender->menu())
                n += subjects->actions().size();
        return n;
    };

    win->Submenu->Replace(Listing(large), item.get());
    const Opened first = Open(win->Submenu->m);
    const qsizetype most = held();
    win->Submenu->Replace(Listing(small), item.get());
    const Opened shown = Open(win->Submenu->m);
    for (qint64 opening = 2; opening < AccountSubmenu::KeptOpenings; ++opening) {
        win->Submenu->Replace(Listing(small), item.get());
        Open(win->Submenu->m);
    }
    EXPECT_EQ(held(), most) << "places hidden for fewer openings keep their items";

    win->Submenu->Replace(Listing(small), item.get());
    const Opened trimmed = Open(win->Submenu->m);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(trimmed.lines, shown.lines);
    EXPECT_EQ(trimmed.acting, QStringList());
    // Browse, Ann with one subject, Bob with one subject.
    EXPECT_EQ(held(), 5);
    for (QAction* kept : trimmed.items)
        EXPECT_TRUE(shown.items.contains(kept)) << "a shown item was made anew";

    win->Submenu->Replace(Listing(large), item.get());
    const Opened again = Open(win->Submenu->m);
    EXPECT_EQ(again.lines, first.lines);
    EXPECT_EQ(again.acting, QStringList());
    EXPECT_TRUE(KeptInOrder(trimmed.items, again.items)) << "an item left its place";
}

TEST_F(KeptSubmenu, ASendersMenuOpenedFirstAfterANewListingShowsItsNewSubjects) {
    win->Submenu->Replace(Listing({{"Ann", 1, "one"}}), item.get());
    Open(win->Submenu->m);
    ASSERT_EQ(win->Submenu->Menus.size(), 1);
    QMenu* ann = win->Submenu->Menus[0];
    QAction* one = ann->actions().value(0);
    // A host may ask for a sender's menu without opening the account's first.
    win->Submenu->Replace(Listing({{"Ann", 1, "one"}, {"Ann", 2, "two"}}), item.get());
    emit ann->aboutToShow();
    QStringList subjects;
    for (QAction* a : ann->actions())
        subjects << ShownText::Plain(a->text()) +
                        QStringLiteral(" #%1").arg(qobject_cast<MyCocoaMenuItemMBS*>(a)->Tag);
    EXPECT_EQ(subjects, (QStringList{"one #1", "two #2"}));
    EXPECT_EQ(ann->actions().value(0), one);
}

// A subject item still showing an older listing (a menu left open, a host that has not asked for
// the new layout) fetches under that listing's UID validity: after the server renumbered the
// mailbox, its UID names another message, so the check must see the choice as stale.
TEST_F(KeptSubmenu, ASubjectChosenFromAStaleItemKeepsTheValidityOfTheListingItShows) {
    CheckCycle cycle;
    win->SetShownValidity(7);
    win->Submenu->Replace(Listing({{"Ann", 1, "one"}}), item.get());
    Open(win->Submenu->m);
    ASSERT_EQ(win->Submenu->Menus.size(), 1);
    auto* one = qobject_cast<MyCocoaMenuItemMBS*>(win->Submenu->Menus[0]->actions().value(0));
    ASSERT_TRUE(one);
    const struct {
        const char* name;
        bool reopened;
        quint32 validity;
    } steps[] = {
        {"the item not yet retitled after a renumbered listing keeps the old validity", false, 7},
        {"the item retitled at the next opening takes the new validity", true, 9},
    };
    win->SetShownValidity(9);
    win->Submenu->Replace(Listing({{"Bob", 1, "another message"}}), item.get());
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.reopened)
            Open(win->Submenu->m);
        win->Msgs2Fetch = QList<quint32>();
        cycle.FetchChosen(one);
        ASSERT_EQ(win->Msgs2Fetch.size(), 1);
        EXPECT_EQ(win->Msgs2Fetch.Entries()[0].uid, 1u);
        EXPECT_EQ(win->Msgs2Fetch.Entries()[0].validity, step.validity);
    }
}

TEST_F(KeptSubmenu, AnEmptyMailboxTakesTheSubmenuOffAndTheNextListingHangsTheSameOneBack) {
    win->Submenu->Replace(Listing({{"Ann", 1, "one"}}), item.get());
    const Opened first = Open(win->Submenu->m);
    QMenu* submenu = win->Submenu->m;
    win->Submenu->Unhang(item.get());
    EXPECT_EQ(item->menu(), nullptr);
    win->Submenu->Replace(Listing({{"Ann", 1, "one"}}), item.get());
    EXPECT_EQ(item->menu(), submenu);
    const Opened again = Open(submenu);
    EXPECT_EQ(again.lines, first.lines);
    EXPECT_EQ(again.items, first.items);
    EXPECT_EQ(again.made, 0);
}

} // namespace
