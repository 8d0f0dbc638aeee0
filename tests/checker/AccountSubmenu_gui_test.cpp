// An account submenu kept from one listing to the next: its items are updated in place, so a
// tray host that exports them keeps seeing the same items (each new item is exported anew).

#include "CheckerFixture.h"
#include "checker/AccountMenuModel.h"
#include "settings/Tranlation.h"

#include <QHash>
#include <QPointer>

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

// The submenu opened as a user opens it: its lines (subjects indented), and its items by what
// they stand for (a sender by its line, a subject by its sender and UID).
struct Opened {
    QStringList lines;
    QHash<QString, QPointer<QAction>> items;
};

Opened Open(QMenu* menu) {
    Opened opened;
    emit menu->aboutToShow();
    for (QAction* sender : menu->actions()) {
        const QString line = ShownText::Plain(sender->text());
        opened.lines << line;
        opened.items.insert(line, sender);
        if (QMenu* subjects = sender->menu()) {
            emit subjects->aboutToShow();
            for (QAction* subject : subjects->actions()) {
                opened.lines << "  " + ShownText::Plain(subject->text());
                auto* item = qobject_cast<MyCocoaMenuItemMBS*>(subject);
                opened.items.insert(line + "#" + QString::number(item ? item->Tag : -2), subject);
            }
        }
    }
    return opened;
}

class KeptSubmenu : public CheckerFixture {
protected:
    void SetUp() override {
        CheckerFixture::SetUp();
        MakeWindow("127.0.0.1", 1);
    }
};

TEST_F(KeptSubmenu, ANewListingKeepsTheItemsThatStayAndMakesOnlyTheNewOnes) {
    const QString browse = ShownText::MenuTitle(Tranlation::XBrowse());
    const struct {
        const char* name;
        QList<Message> listing;
        QStringList lines;
        int made; // items not there before
    } steps[] = {
        {"the first listing makes every item",
         {{"Ann", 1, "one"}, {"Ann", 2, "two"}, {"Bob", 3, "three & more"}},
         {browse, "Ann", "  one", "  two", "Bob", "  three && more"},
         6},
        {"the same listing again keeps every item",
         {{"Ann", 1, "one"}, {"Ann", 2, "two"}, {"Bob", 3, "three & more"}},
         {browse, "Ann", "  one", "  two", "Bob", "  three && more"},
         0},
        {"a new sender's message makes its sender and subject",
         {{"Ann", 1, "one"}, {"Ann", 2, "two"}, {"Bob", 3, "three & more"}, {"Cy", 4, "four"}},
         {browse, "Ann", "  one", "  two", "Bob", "  three && more", "Cy", "  four"},
         2},
        {"a message gone takes only its subject",
         {{"Ann", 2, "two"}, {"Bob", 3, "three & more"}, {"Cy", 4, "four"}},
         {browse, "Ann", "  two", "Bob", "  three && more", "Cy", "  four"},
         0},
        {"a sender gone takes its item and subjects; a changed title is set on the same item",
         {{"Ann", 2, "TWO"}, {"Cy", 4, "four"}},
         {browse, "Ann", "  TWO", "Cy", "  four"},
         0},
        {"a sender now met first moves, its subjects kept",
         {{"Cy", 4, "four"}, {"Ann", 2, "TWO"}, {"Cy", 5, "five"}},
         {browse, "Cy", "  four", "  five", "Ann", "  TWO"},
         1},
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
        int made = 0;
        for (auto it = now.items.cbegin(); it != now.items.cend(); ++it)
            made += before.items.value(it.key()) == it.value() ? 0 : 1;
        EXPECT_EQ(made, step.made);
        // Items gone are out of the menu and go once control returns.
        for (auto old = before.items.cbegin(); old != before.items.cend(); ++old)
            if (!now.items.contains(old.key())) {
                EXPECT_TRUE(WaitUntil([&] { return old.value().isNull(); }, 2000)) << old.key().toStdString();
            }
        before = now;
    }
}

TEST_F(KeptSubmenu, ASendersMenuOpenedFirstAfterANewListingShowsItsNewSubjects) {
    win->Submenu->Replace(Listing({{"Ann", 1, "one"}}), item.get());
    const Opened first = Open(win->Submenu->m);
    ASSERT_EQ(win->Submenu->Menus.size(), 1);
    QMenu* ann = win->Submenu->Menus[0];
    // A host may ask for a sender's menu without opening the account's first.
    win->Submenu->Replace(Listing({{"Ann", 1, "one"}, {"Ann", 2, "two"}}), item.get());
    emit ann->aboutToShow();
    QStringList subjects;
    for (QAction* a : ann->actions())
        subjects << ShownText::Plain(a->text());
    EXPECT_EQ(subjects, (QStringList{"one", "two"}));
    EXPECT_EQ(ann->actions().value(0), first.items.value("Ann#1").data());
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
}

} // namespace
