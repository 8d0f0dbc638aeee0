// The checking connection against a scripted server: the exact command lines of the plain,
// unseen, fetch and delete roads, a refusal at each step, a missing mailbox and a silent server.

#include "CheckScript.h"
#include "CheckerFixture.h"
#include "checker/AccountMenuModel.h"
#include "checker/AlternatingList.h"
#include "settings/Tranlation.h"
#include "support/ScriptedServer.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <algorithm>

namespace {

using namespace CheckScript;

class Roads : public CheckerFixture {
protected:
    void LogIn(const QByteArray& list = "* LIST () \"/\" \"INBOX\"\r\n* LIST () \"/\" \"INBOX/Work\"\r\n") {
        CheckScript::LogIn(server, list);
    }
    void LogOut(int tag) { CheckScript::LogOut(server, tag); }
    void Start() { MakeWindow(ScriptedServer::Address(), server.Port()); }
    void Run() {
        ASSERT_TRUE(Check());
        EXPECT_TRUE(server.WaitDone());
        EXPECT_EQ(server.Failure(), "");
    }
    QList<QMessageBox*> Boxes() {
        QList<QMessageBox*> boxes;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
                boxes << box;
        return boxes;
    }
    void TearDown() override {
        for (QMessageBox* box : Boxes())
            delete box;
        CheckerFixture::TearDown();
    }
    QList<quint32> RowUids() {
        win->Rows->Flush();
        QList<quint32> uids;
        for (int i = 0; i < win->Rows->rowCount(); ++i)
            uids << win->Rows->At(i).uid;
        return uids;
    }
    QStringList SelectedSubjects() {
        QStringList subjects;
        for (const QModelIndex& index : win->MessageList->selectionModel()->selectedRows())
            subjects << win->Rows->At(index.row()).subject;
        return subjects;
    }
    // From tag on: EXAMINE answered with this UID validity (none named for 0), the listing of
    // these messages (UID, subject), CLOSE and LOGOUT.
    void ListUnder(int tag, int validity, const QList<std::pair<int, QByteArray>>& messages) {
        const auto t = [tag](int step) { return QByteArray::number(tag + step); };
        QByteArray rows;
        for (int i = 0; i < messages.size(); ++i) {
            const auto& [uid, subject] = messages[i];
            rows += Fetch(i + 1, uid, "NIL", "ann", subject, "<" + subject + "@x>");
        }
        const QByteArray named =
            validity == 0 ? QByteArray() : "* OK [UIDVALIDITY " + QByteArray::number(validity) + "] v\r\n";
        server.Expect(t(0) + " EXAMINE \"INBOX\"\r\n")
            .Send("* " + QByteArray::number(messages.size()) + " EXISTS\r\n" + named + t(0) + " OK done\r\n")
            .Expect(t(1) + " " + Listing)
            .Send(rows + t(1) + " OK done\r\n")
            .Expect(t(2) + " CLOSE\r\n")
            .Send(t(2) + " OK done\r\n");
        LogOut(tag + 3);
    }
    qsizetype ListChangedNotices() const {
        return std::count_if(app.notices.cbegin(), app.notices.cend(), [](const Notice& n) {
            return n.description == Tranlation::_ListChanged().arg("alice@example.org");
        });
    }

    ScriptedServer server;
};

TEST_F(Roads, PlainCheckListsCountsBuildsRowsAndSubmenuThenClosesAndLogsOut) {
    Start();
    LogIn();
    server.Expect("5 EXAMINE \"INBOX\"\r\n")
        .Send("* 3 EXISTS\r\n5 OK [READ-ONLY] done\r\n")
        .Expect("6 " + Listing)
        .Send(Fetch(1, 5, "\"Ann Lee\"", "ann", "Re: Hello", "<1@x>", 2048) +
              Fetch(2, 9, "NIL", "bob", "[-] Big & bold", "<2@x>", 1048577) +
              Fetch(3, 12, "\"Ann Lee\"", "ann", "Again", "<3@x>", 100) + "6 OK done\r\n")
        .Expect("7 CLOSE\r\n")
        .Send("7 OK done\r\n");
    LogOut(8);
    Run();

    EXPECT_EQ(RowUids(), (QList<quint32>{5, 9, 12}));
    const MessageTableModel::Row& big = win->Rows->At(1);
    EXPECT_EQ((QStringList{big.size, big.name, big.address, big.subject}),
              (QStringList{"1.00 Mb", "bob@example.org", "bob@example.org", "Big & bold"}));
    EXPECT_EQ(win->Rows->At(0).subject, "Hello");
    EXPECT_EQ(SubmenuLines(), (QStringList{ShownText::MenuTitle(Tranlation::XBrowse()), "Ann Lee", "  Hello",
                                           "  Again", "bob@example.org", "  Big && bold"}));
    EXPECT_EQ(item->menu(), win->Submenu->m.data());
    EXPECT_EQ(item->text(), "alice@example.org (3)");
    EXPECT_EQ(account->MsgCount, 3);
    EXPECT_FALSE(win->FirstTime);
    EXPECT_EQ(win->windowTitle(), "alice@example.org");
    // The first check is summarised once and announces nothing by itself.
    ASSERT_EQ(app.notices.size(), 1);
    EXPECT_EQ(app.notices[0].description, "3" + Tranlation::_MsgsOnServer());
    EXPECT_TRUE(sounds.isEmpty());
    // Subject items carry their UIDs and the account.
    QAction* hello = win->Submenu->Menus.value(0)->actions().value(0);
    auto* subject = qobject_cast<MyCocoaMenuItemMBS*>(hello);
    ASSERT_NE(subject, nullptr);
    EXPECT_EQ(subject->Tag, 5);
    EXPECT_EQ(subject->Account, "alice@example.org");
    EXPECT_EQ(subject->MyWin, win.get());
    // Every item says what it stands for; choosing it goes by that, not by its tag.
    QStringList kinds;
    auto kindOf = [](QAction* a) {
        auto* it = qobject_cast<MyCocoaMenuItemMBS*>(a);
        return it ? QString::number(static_cast<int>(it->Kind)) : QString("?");
    };
    for (QAction* a : win->Submenu->m->actions()) {
        kinds << kindOf(a);
        if (a->menu())
            for (QAction* s : a->menu()->actions())
                kinds << " " + kindOf(s);
    }
    const QString browse = QString::number(static_cast<int>(MenuItemKind::Browse));
    const QString sender = QString::number(static_cast<int>(MenuItemKind::Sender));
    const QString subj = " " + QString::number(static_cast<int>(MenuItemKind::Subject));
    EXPECT_EQ(kinds, (QStringList{browse, sender, subj, subj, sender, subj}));
}

// A server's words are text whatever they end with: an alert ending like a literal announcement
// must not swallow the listing's next message, nor may a refusal that ends that way wait out a
// time-out.
TEST_F(Roads, ServerTextEndingInBracesHidesNoMessageAndDelaysNoRefusal) {
    Start();
    LogIn();
    server.Expect("5 EXAMINE \"INBOX\"\r\n")
        .Send("* 3 EXISTS\r\n5 OK [READ-ONLY] done\r\n")
        .Expect("6 " + Listing)
        .Send(Fetch(1, 5, "\"Ann Lee\"", "ann", "One", "<1@x>") + "* OK [ALERT] mailbox 95% full {5}\r\n" +
              Fetch(2, 9, "NIL", "bob", "Two", "<2@x>") + Fetch(3, 12, "NIL", "cy", "Three", "<3@x>") +
              "6 OK done\r\n")
        .Expect("7 CLOSE\r\n")
        .Send("7 OK done\r\n");
    LogOut(8);
    Run();
    EXPECT_EQ(RowUids(), (QList<quint32>{5, 9, 12}));
    EXPECT_EQ(SubmenuLines(), (QStringList{ShownText::MenuTitle(Tranlation::XBrowse()), "Ann Lee", "  One",
                                           "bob@example.org", "  Two", "cy@example.org", "  Three"}));
    EXPECT_EQ(item->text(), "alice@example.org (3)");
    EXPECT_EQ(account->MsgCount, 3);

    // The next check: EXAMINE refused with words that end in braces; the box comes at once.
    CheckScript::LogIn(server, "* LIST () \"/\" \"INBOX\"\r\n");
    server.Expect("5 EXAMINE \"INBOX\"\r\n").Send("5 NO busy, retry in {5}\r\n");
    LogOut(6);
    ASSERT_TRUE(Check());
    EXPECT_TRUE(server.WaitDone()) << server.Failure().toStdString();
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_TRUE(Boxes().first()->text().contains("busy, retry in {5}"))
        << Boxes().first()->text().toStdString();
}

TEST_F(Roads, ALongListingListsTheNewestSendersThenOneItemThatShowsTheWindow) {
    Start();
    LogIn();
    const int n = AccountMenuModel::ShownMost + 5;
    QByteArray rows;
    for (int i = 1; i <= n; ++i)
        rows += Fetch(i, i, "NIL", "s" + QByteArray::number(i), "Hi", "<" + QByteArray::number(i) + "@x>");
    server.Expect("5 EXAMINE \"INBOX\"\r\n")
        .Send("* " + QByteArray::number(n) + " EXISTS\r\n5 OK [READ-ONLY] done\r\n")
        .Expect("6 " + Listing)
        .Send(rows + "6 OK done\r\n")
        .Expect("7 CLOSE\r\n")
        .Send("7 OK done\r\n");
    LogOut(8);
    Run();

    EXPECT_EQ(win->Rows->rowCount(), n) << "the mail window keeps every message";
    emit win->Submenu->m->aboutToShow();
    const QList<QAction*> top = win->Submenu->m->actions();
    ASSERT_EQ(top.size(), 1 + AccountMenuModel::ShownMost + 1);
    EXPECT_EQ(top[1]->text(), ShownText::Of("s6@example.org")) << "the five oldest senders are left out";
    auto* more = qobject_cast<MyCocoaMenuItemMBS*>(top.last());
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(more->text(), "... 5 more");
    EXPECT_EQ(more->Kind, MenuItemKind::More);
    EXPECT_EQ(more->MyWin, win.get());
    EXPECT_FALSE(more->menu());
}

TEST_F(Roads, UnseenOnlySearchesThenListsWhatItFound) {
    Start();
    account->UNSeen = true;
    LogIn();
    server.Expect("5 EXAMINE \"INBOX\"\r\n")
        .Send("* 10 EXISTS\r\n5 OK done\r\n")
        .Expect("6 UID SEARCH UNSEEN\r\n")
        .Send("* SEARCH 2 4\r\n6 OK done\r\n")
        .Expect("7 UID FETCH 2,4 (UID FLAGS INTERNALDATE RFC822.SIZE ENVELOPE)\r\n")
        .Send(Fetch(1, 2, "NIL", "a", "x", "<a@x>") + Fetch(2, 4, "NIL", "b", "y", "<b@x>") + "7 OK done\r\n")
        .Expect("8 CLOSE\r\n")
        .Send("8 OK done\r\n");
    LogOut(9);
    Run();
    EXPECT_EQ(RowUids(), (QList<quint32>{2, 4}));
    EXPECT_EQ(account->MsgCount, 2);
    // Two summaries on the first check: the total, then the unseen.
    ASSERT_EQ(app.notices.size(), 2);
    EXPECT_EQ(app.notices[0].description, "10" + Tranlation::_MsgsOnServer());
    EXPECT_EQ(app.notices[1].description, "2 " + Tranlation::XUnseen() + Tranlation::_MsgsOnServer());
}

TEST_F(Roads, UnseenOnlyWithNothingUnseenReportsZeroAndKeepsBrowse) {
    Start();
    account->UNSeen = true;
    LogIn();
    server.Expect("5 EXAMINE \"INBOX\"\r\n")
        .Send("* 10 EXISTS\r\n5 OK done\r\n")
        .Expect("6 UID SEARCH UNSEEN\r\n")
        .Send("* SEARCH\r\n6 OK done\r\n")
        .Expect("7 CLOSE\r\n")
        .Send("7 OK done\r\n");
    LogOut(8);
    Run();
    EXPECT_EQ(account->MsgCount, 0);
    EXPECT_EQ(item->text(), "alice@example.org (0)");
    EXPECT_EQ(item->menu(), win->Submenu->m.data());
    EXPECT_EQ(SubmenuLines(), QStringList{ShownText::MenuTitle(Tranlation::XBrowse())});
}

TEST_F(Roads, EmptyMailboxClosesAtOnceAndTakesTheSubmenuAway) {
    Start();
    LogIn();
    server.Expect("5 EXAMINE \"INBOX\"\r\n")
        .Send("* 0 EXISTS\r\n5 OK done\r\n")
        .Expect("6 CLOSE\r\n")
        .Send("6 OK done\r\n");
    LogOut(7);
    Run();
    EXPECT_EQ(item->menu(), nullptr);
    EXPECT_EQ(item->text(), "alice@example.org (0)");
    EXPECT_FALSE(win->FirstTime);
}

TEST_F(Roads, FetchWritesTheServersBytesOpensThemAndLogsOut) {
    Start();
    win->Msgs2Fetch = {7, 3};
    const QByteArray body = "From: a@b\r\nSubject: x\r\n\r\nline\r\n\xff\x00 end\r\n";
    const QByteArray raw = QByteArray(body.constData(), body.size() + 1).chopped(1);
    LogIn();
    server.Expect("5 EXAMINE \"INBOX\"\r\n")
        .Send("* 3 EXISTS\r\n5 OK done\r\n")
        .Expect("6 UID FETCH 7,3 (BODY[])\r\n")
        .Send("* 1 FETCH (UID 7 BODY[] {" + QByteArray::number(raw.size()) + "}\r\n" + raw +
              ")\r\n* 2 FETCH (UID 3 BODY[] {4}\r\nx\r\n\r\n)\r\n6 OK done\r\n")
        .Expect("7 CLOSE\r\n")
        .Send("7 OK done\r\n");
    LogOut(8);
    Run();
    const QString path = MessageFiles::Folder() + "/" + MessageFiles::PlaceName(*account) + "/Message_7.eml";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), raw);
    ASSERT_EQ(opened.size(), 2);
    EXPECT_TRUE(opened[0].join(' ').contains("Message_7.eml")) << opened[0].join(' ').toStdString();
    EXPECT_TRUE(opened[1].join(' ').contains("Message_3.eml")) << opened[1].join(' ').toStdString();
    EXPECT_TRUE(win->Msgs2Fetch.isEmpty());
    // A fetch is no listing: the first check is still to come.
    EXPECT_TRUE(win->FirstTime);
}

TEST_F(Roads, AMessageFolderThatCannotBeUsedIsToldOnceAndNothingOpens) {
    // The message folder is a link to a place that is not ours to write.
    QDir().mkpath(root.filePath("elsewhere"));
    ASSERT_TRUE(QFile::link(root.filePath("elsewhere"), root.filePath("messages")));
    Start();
    win->Msgs2Fetch = {7, 3};
    LogIn();
    server.Expect("5 EXAMINE \"INBOX\"\r\n")
        .Send("* 3 EXISTS\r\n5 OK done\r\n")
        .Expect("6 UID FETCH 7,3 (BODY[])\r\n")
        .Send("* 1 FETCH (UID 7 BODY[] {3}\r\nabc)\r\n* 2 FETCH (UID 3 BODY[] {3}\r\ndef)\r\n6 OK done\r\n")
        .Expect("7 CLOSE\r\n")
        .Send("7 OK done\r\n");
    LogOut(8);
    Run();
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(QDir(root.filePath("elsewhere")).isEmpty());
    // Two messages refused alike: one error notice says why, naming the folder and the account.
    const QList<Notice> told = NoticesNamed(Tranlation::_Alerts());
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0].title, "The message cannot be opened");
    EXPECT_TRUE(told[0].description.contains(root.filePath("messages") + " is a link"))
        << told[0].description.toStdString();
    EXPECT_TRUE(told[0].description.contains("alice@example.org"));
    EXPECT_TRUE(win->Msgs2Fetch.isEmpty());
}

TEST_F(Roads, DeleteMarksExpungesAndListsAgainOnOneConnection) {
    Start();
    win->Msgs2Delete = {5};
    LogIn();
    server.Expect("5 SELECT \"INBOX\"\r\n")
        .Send("* 2 EXISTS\r\n5 OK [READ-WRITE] done\r\n")
        .Expect("6 UID STORE 5 +FLAGS (\\Deleted)\r\n")
        .Send("* 1 FETCH (UID 5 FLAGS (\\Deleted))\r\n6 OK done\r\n")
        .Expect("7 UID SEARCH DELETED\r\n")
        .Send("* SEARCH 5\r\n7 OK done\r\n")
        .Expect("8 EXPUNGE\r\n")
        .Send("* 1 EXPUNGE\r\n8 OK done\r\n")
        .Expect("9 LIST \"\" \"*\"\r\n")
        .Send("* LIST () \"/\" \"INBOX\"\r\n9 OK done\r\n")
        .Expect("10 EXAMINE \"INBOX\"\r\n")
        .Send("* 1 EXISTS\r\n10 OK done\r\n")
        .Expect("11 " + Listing)
        .Send(Fetch(1, 6, "NIL", "c", "left", "<c@x>") + "11 OK done\r\n")
        .Expect("12 CLOSE\r\n")
        .Send("12 OK done\r\n");
    LogOut(13);
    Run();
    EXPECT_EQ(RowUids(), QList<quint32>{6});
    EXPECT_TRUE(win->Msgs2Delete.isEmpty());
    EXPECT_EQ(item->text(), "alice@example.org (1)");
}

// Delete chosen while a check lists: the listing keeps the row hidden, and when the server then
// refuses the deletion the row comes back.
TEST_F(Roads, ARefusedDeletionChosenDuringAListingBringsItsRowBack) {
    Start();
    for (quint32 uid : {11u, 22u, 33u})
        win->Rows->AddRow({"1.00 Kb", "n", "a", "s", uid, 1024});
    win->Rows->Flush();
    LogIn();
    server.Expect("5 EXAMINE \"INBOX\"\r\n")
        .Send("* 3 EXISTS\r\n5 OK done\r\n")
        .Expect("6 " + Listing)
        .Run([&] {
            win->MessageList->selectRow(2);
            win->DeleteButton_Action();
        })
        .Send(Fetch(1, 11, "NIL", "a", "s", "<1@x>") + Fetch(2, 22, "NIL", "b", "s", "<2@x>") +
              Fetch(3, 33, "NIL", "c", "s", "<3@x>") + "6 OK done\r\n")
        .Expect("7 CLOSE\r\n")
        .Send("7 OK done\r\n");
    LogOut(8);
    LogIn();
    server.Expect("5 SELECT \"INBOX\"\r\n")
        .Send("* 3 EXISTS\r\n5 OK done\r\n")
        .Expect("6 UID STORE 33 +FLAGS (\\Deleted)\r\n")
        .Run([&] {
            EXPECT_EQ(RowUids(), (QList<quint32>{11, 22}));
        })
        .Send("6 NO [CANNOT] mailbox is read-only\r\n");
    LogOut(7);
    CheckEnds ended(win.get());
    win->RequestCheck(true);
    ASSERT_TRUE(WaitUntil([&] { return ended.Count() == 2; }));
    EXPECT_TRUE(server.WaitDone());
    EXPECT_EQ(server.Failure().toStdString(), "");
    EXPECT_TRUE(win->Msgs2Delete.isEmpty());
    QList<quint32> back = RowUids();
    std::sort(back.begin(), back.end());
    EXPECT_EQ(back, (QList<quint32>{11, 22, 33}));
}

// Without UIDPLUS, and with a message another program flagged deleted, the chosen message stays
// flagged on the server: it leaves the rows, and the submenu and the count agree with them, on
// this check and the next. The note that says why is shown whole.
TEST_F(Roads, AMessageLeftFlaggedIsGoneFromTheRowsTheSubmenuAndTheCount) {
    Start();
    const auto list = [&](int tag) {
        const QByteArray t = QByteArray::number(tag);
        server.Expect(t + " " + Listing)
            .Send(Fetch(1, 4, "\"Ann\"", "ann", "keep", "<4@x>") +
                  Fetch(2, 5, "\"Bob\"", "bob", "drop", "<5@x>") +
                  Fetch(3, 6, "\"Cy\"", "cy", "theirs", "<6@x>") + t + " OK done\r\n");
    };
    LogIn();
    server.Expect("5 EXAMINE \"INBOX\"\r\n").Send("* 3 EXISTS\r\n5 OK done\r\n");
    list(6);
    server.Expect("7 CLOSE\r\n").Send("7 OK done\r\n");
    LogOut(8);
    Run();
    ASSERT_EQ(RowUids(), (QList<quint32>{4, 5, 6}));
    ASSERT_EQ(item->text(), "alice@example.org (3)");

    LogIn();
    server.Expect("5 SELECT \"INBOX\"\r\n")
        .Send("* 3 EXISTS\r\n5 OK done\r\n")
        .Expect("6 UID STORE 5 +FLAGS (\\Deleted)\r\n")
        .Send("6 OK done\r\n")
        .Expect("7 UID SEARCH DELETED\r\n")
        .Send("* SEARCH 5 6\r\n7 OK done\r\n")
        .Expect("8 LIST \"\" \"*\"\r\n")
        .Send("* LIST () \"/\" \"INBOX\"\r\n8 OK done\r\n")
        .Expect("9 EXAMINE \"INBOX\"\r\n")
        .Send("* 3 EXISTS\r\n9 OK done\r\n");
    list(10);
    server.Expect("11 CLOSE\r\n").Send("11 OK done\r\n");
    LogOut(12);
    // The next plain check still lists the flagged message.
    LogIn();
    server.Expect("5 EXAMINE \"INBOX\"\r\n").Send("* 3 EXISTS\r\n5 OK done\r\n");
    list(6);
    server.Expect("7 CLOSE\r\n").Send("7 OK done\r\n");
    LogOut(8);

    win->show();
    win->MessageList->selectRow(1);
    CheckEnds ended(win.get());
    win->DeleteButton_Action();
    ASSERT_TRUE(WaitUntil([&] { return ended.Count() == 1; }));
    const QStringList lines{ShownText::MenuTitle(Tranlation::XBrowse()), "Ann", "  keep", "Cy", "  theirs"};
    const auto agree = [&] {
        EXPECT_EQ(RowUids(), (QList<quint32>{4, 6}));
        EXPECT_EQ(SubmenuLines(), lines);
        EXPECT_EQ(item->text(), "alice@example.org (2)");
        EXPECT_EQ(account->MsgCount, 2);
        EXPECT_EQ(win->CountLabel->text(), "2 " + Tranlation::_Msgs());
    };
    agree();

    // The note, whole, in the label's own area.
    const QString note = win->StatusLabel->text();
    ASSERT_FALSE(note.isEmpty());
    QApplication::processEvents();
    const QRect area = win->StatusLabel->contentsRect();
    const QRect needed = win->StatusLabel->fontMetrics().boundingRect(QRect(0, 0, area.width(), 100000),
                                                                      Qt::AlignLeft | Qt::TextWordWrap, note);
    EXPECT_LE(needed.width(), area.width());
    EXPECT_LE(needed.height(), area.height()) << note.toStdString();
    EXPECT_TRUE(win->StatusLabel->visibleRegion().boundingRect().contains(area));

    win->RequestCheck(true);
    ASSERT_TRUE(WaitUntil([&] { return ended.Count() == 2; }));
    EXPECT_TRUE(server.WaitDone());
    EXPECT_EQ(server.Failure().toStdString(), "");
    agree();
}

TEST_F(Roads, DeleteButtonQueuesFromTheBottomUpAndTakesTheRowsOutAtOnce) {
    Start();
    for (quint32 uid : {11u, 22u, 33u})
        win->Rows->AddRow({"1.00 Kb", "n", "a", "s", uid, 1024});
    win->Rows->Flush();
    auto* selection = win->MessageList->selectionModel();
    selection->select(win->Rows->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selection->select(win->Rows->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_TRUE(win->DeleteButton->isEnabled());
    // The server refuses the deletion: the rows come back and the queue is dropped.
    LogIn();
    server.Expect("5 SELECT \"INBOX\"\r\n")
        .Send("* 3 EXISTS\r\n5 OK done\r\n")
        .Expect("6 UID STORE 33,11 +FLAGS (\\Deleted)\r\n")
        .Run([&] { EXPECT_EQ(RowUids(), QList<quint32>{22}); })
        .Send("6 NO [CANNOT] mailbox is read-only\r\n");
    LogOut(7);
    CheckEnds ended(win.get());
    win->DeleteButton_Action();
    EXPECT_EQ(win->Msgs2Delete, (QList<quint32>{33, 11}));
    ASSERT_TRUE(WaitUntil([&] { return ended.Count() > 0; }));
    EXPECT_TRUE(server.WaitDone());
    EXPECT_EQ(server.Failure(), "");
    EXPECT_TRUE(win->Msgs2Delete.isEmpty());
    QList<quint32> back = RowUids();
    std::sort(back.begin(), back.end());
    EXPECT_EQ(back, (QList<quint32>{11, 22, 33}));
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_EQ(Boxes()[0]->text(), ShownText::Of("mailbox is read-only"));
}

// The mailbox is restored on the server between two checks: subject1 is gone, subject2 and
// subject3 are now UIDs 1 and 2 under a new UID validity. The row selected before must not follow
// its UID to another message: nothing stays selected, Delete and Show are off and send nothing,
// and the user is told once that the list changed, also when a subject chosen to open under the
// old numbering was dropped in the same check.
struct Renumbering {
    const char* name;
    bool openChosen; // subject3 was chosen to open too, which starts the check
};

class RenumberedMailbox : public Roads, public ::testing::WithParamInterface<Renumbering> {};

TEST_P(RenumberedMailbox, TheSelectionIsDroppedAndNothingIsSentForIt) {
    const Renumbering& r = GetParam();
    const QList<std::pair<int, QByteArray>> restored{{1, "subject2"}, {2, "subject3"}};
    Start();
    LogIn();
    ListUnder(5, 1, {{1, "subject1"}, {2, "subject2"}, {3, "subject3"}});
    Run();
    ASSERT_EQ(RowUids(), (QList<quint32>{1, 2, 3}));
    win->MessageList->selectRow(0);
    ASSERT_EQ(SelectedSubjects(), QStringList{"subject1"});

    LogIn();
    int tag = 5;
    if (r.openChosen) {
        // The chosen subject is dropped unsent; the mailbox is looked up and listed afresh.
        server.Expect("5 EXAMINE \"INBOX\"\r\n")
            .Send("* 2 EXISTS\r\n* OK [UIDVALIDITY 2] v\r\n5 OK done\r\n")
            .Expect("6 LIST \"\" \"*\"\r\n")
            .Send("* LIST () \"/\" \"INBOX\"\r\n6 OK done\r\n");
        tag = 7;
    }
    ListUnder(tag, 2, restored);
    CheckEnds ended(win.get());
    if (r.openChosen)
        win->MessageList_DoubleClick(2);
    else
        win->RequestCheck(true);
    ASSERT_TRUE(WaitUntil([&] { return ended.Count() == 1; }));
    EXPECT_TRUE(server.WaitDone());
    EXPECT_EQ(server.Failure(), "");
    EXPECT_EQ(RowUids(), (QList<quint32>{1, 2}));
    EXPECT_EQ(SelectedSubjects(), QStringList{});
    EXPECT_FALSE(win->DeleteButton->isEnabled());
    EXPECT_FALSE(win->ShowButton->isEnabled());
    EXPECT_EQ(ListChangedNotices(), 1);

    // Delete and Show choose nothing; the next check only lists.
    win->DeleteButton_Action();
    win->ShowButton_Action();
    EXPECT_TRUE(win->Msgs2Delete.isEmpty());
    EXPECT_TRUE(win->Msgs2Fetch.isEmpty());
    LogIn();
    ListUnder(5, 2, restored);
    Run();
    EXPECT_EQ(RowUids(), (QList<quint32>{1, 2}));
    const QByteArray sent = server.Received();
    for (const char* command : {"STORE", "EXPUNGE", "BODY[]"})
        EXPECT_FALSE(sent.contains(command)) << command;
    EXPECT_EQ(ListChangedNotices(), 1);
}

INSTANTIATE_TEST_SUITE_P(Table, RenumberedMailbox,
                         ::testing::Values(Renumbering{"SelectionOnly", false},
                                           Renumbering{"SelectionAndASubjectChosenToOpen", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A check whose EXAMINE names no UID validity (the numbering unchanged) comes between the
// listing the user chose from and a renumbering: the unknown validity must not stand in for the
// last known one, or the renumbering goes unseen and Delete or Show acts on the message that took
// the chosen UID.
struct UnknownBetween {
    const char* name;
    enum { Selection, Delete, Show } choice; // what the user did after the check without a validity
};

class UnknownValidityBetweenTwo : public Roads, public ::testing::WithParamInterface<UnknownBetween> {};

TEST_P(UnknownValidityBetweenTwo, TheRenumberingAfterItIsStillSeen) {
    const UnknownBetween& r = GetParam();
    const QList<std::pair<int, QByteArray>> shown{{1, "subject1"}, {2, "subject2"}, {3, "subject3"}};
    const QList<std::pair<int, QByteArray>> restored{{1, "subject2"}, {2, "subject3"}};
    Start();
    LogIn();
    ListUnder(5, 1, shown);
    Run();
    LogIn();
    ListUnder(5, 0, shown);
    Run();
    ASSERT_EQ(RowUids(), (QList<quint32>{1, 2, 3}));
    win->MessageList->selectRow(0);
    ASSERT_EQ(SelectedSubjects(), QStringList{"subject1"});

    CheckEnds ended(win.get());
    LogIn();
    if (r.choice == UnknownBetween::Selection) {
        ListUnder(5, 2, restored);
        win->RequestCheck(true);
    } else {
        // The queued UID is dropped unsent; the mailbox is looked up and listed afresh.
        const bool deleting = r.choice == UnknownBetween::Delete;
        server.Expect(QByteArray("5 ") + (deleting ? "SELECT" : "EXAMINE") + " \"INBOX\"\r\n")
            .Send("* 2 EXISTS\r\n* OK [UIDVALIDITY 2] v\r\n5 OK done\r\n")
            .Expect("6 LIST \"\" \"*\"\r\n")
            .Send("* LIST () \"/\" \"INBOX\"\r\n6 OK done\r\n");
        ListUnder(7, 2, restored);
        if (deleting)
            win->DeleteButton_Action();
        else
            win->ShowButton_Action();
    }
    ASSERT_TRUE(WaitUntil([&] { return ended.Count() == 1; }));
    EXPECT_TRUE(server.WaitDone());
    EXPECT_EQ(server.Failure(), "");
    const QByteArray sent = server.Received();
    for (const char* command : {"STORE", "EXPUNGE", "BODY[]"})
        EXPECT_FALSE(sent.contains(command)) << command;
    EXPECT_EQ(RowUids(), (QList<quint32>{1, 2}));
    EXPECT_EQ(SelectedSubjects(), QStringList{});
    EXPECT_FALSE(win->DeleteButton->isEnabled());
    EXPECT_FALSE(win->ShowButton->isEnabled());
    EXPECT_TRUE(win->Msgs2Delete.isEmpty());
    EXPECT_TRUE(win->Msgs2Fetch.isEmpty());
    EXPECT_EQ(ListChangedNotices(), 1);
}

INSTANTIATE_TEST_SUITE_P(Table, UnknownValidityBetweenTwo,
                         ::testing::Values(UnknownBetween{"SelectionKept", UnknownBetween::Selection},
                                           UnknownBetween{"DeletePressed", UnknownBetween::Delete},
                                           UnknownBetween{"ShowPressed", UnknownBetween::Show}),
                         [](const auto& info) { return std::string(info.param.name); });

// A server that never names a validity keeps the selection on its UID, as nothing tells a
// renumbering apart.
TEST_F(Roads, WithoutAnyValidityTheSelectionFollowsItsUid) {
    Start();
    LogIn();
    ListUnder(5, 0, {{1, "subject1"}, {2, "subject2"}, {3, "subject3"}});
    Run();
    win->MessageList->selectRow(1);
    LogIn();
    ListUnder(5, 0, {{2, "subject2"}, {3, "subject3"}});
    Run();
    EXPECT_EQ(SelectedSubjects(), QStringList{"subject2"});
    EXPECT_EQ(ListChangedNotices(), 0);
}

// Under the same UID validity the selection follows its message, wherever its row is now, and
// nobody is told anything.
TEST_F(Roads, UnderTheSameValidityTheSelectionFollowsItsMessage) {
    Start();
    LogIn();
    ListUnder(5, 1, {{1, "subject1"}, {2, "subject2"}, {3, "subject3"}});
    Run();
    win->MessageList->selectRow(1);
    ASSERT_EQ(SelectedSubjects(), QStringList{"subject2"});
    LogIn();
    ListUnder(5, 1, {{2, "subject2"}, {3, "subject3"}});
    Run();
    EXPECT_EQ(RowUids(), (QList<quint32>{2, 3}));
    EXPECT_EQ(SelectedSubjects(), QStringList{"subject2"});
    EXPECT_TRUE(win->DeleteButton->isEnabled());
    EXPECT_TRUE(win->ShowButton->isEnabled());
    EXPECT_EQ(ListChangedNotices(), 0);
}

// A refusal at each step: one message box with the server's text, then LOGOUT; a refused fetch
// is dropped from the queue.
struct Refusal {
    const char* name;
    QList<quint32> fetch;
    bool unseen;
    QList<QPair<QByteArray, QByteArray>> exchanges; // command line, answer; the last one says NO
    QList<quint32> remove = {};
};

class RefusedStep : public Roads, public ::testing::WithParamInterface<Refusal> {};

TEST_P(RefusedStep, BoxWithTheServersTextThenLogout) {
    const Refusal& r = GetParam();
    Start();
    win->Msgs2Fetch = r.fetch;
    win->Msgs2Delete = r.remove;
    account->UNSeen = r.unseen;
    LogIn();
    int tag = 5;
    for (const auto& [line, answer] : r.exchanges) {
        const QByteArray t = QByteArray::number(tag++);
        QByteArray reply = answer;
        reply.replace("%T", t);
        server.Expect(t + " " + line + "\r\n").Send(reply);
    }
    LogOut(tag);
    Run();
    const QList<QMessageBox*> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0]->text(), ShownText::Of("no way"));
    EXPECT_EQ(boxes[0]->textFormat(), Qt::PlainText);
    EXPECT_TRUE(win->Msgs2Fetch.isEmpty());
    EXPECT_TRUE(win->Msgs2Delete.isEmpty());
    EXPECT_TRUE(win->FirstTime);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RefusedStep,
    ::testing::Values(Refusal{"Select", {}, false, {{"EXAMINE \"INBOX\"", "%T NO [X] no way\r\n"}}},
                      Refusal{"Listing",
                              {},
                              false,
                              {{"EXAMINE \"INBOX\"", "* 1 EXISTS\r\n%T OK done\r\n"},
                               {Listing.chopped(2), "%T NO [X] no way\r\n"}}},
                      Refusal{"Search",
                              {},
                              true,
                              {{"EXAMINE \"INBOX\"", "* 1 EXISTS\r\n%T OK done\r\n"},
                               {"UID SEARCH UNSEEN", "%T BAD [X] no way\r\n"}}},
                      Refusal{"Fetch",
                              {8},
                              false,
                              {{"EXAMINE \"INBOX\"", "* 1 EXISTS\r\n%T OK done\r\n"},
                               {"UID FETCH 8 (BODY[])", "%T NO [X] no way\r\n"}}},
                      Refusal{"Expunge",
                              {},
                              false,
                              {{"SELECT \"INBOX\"", "* 1 EXISTS\r\n%T OK done\r\n"},
                               {"UID STORE 5 +FLAGS (\\Deleted)", "%T OK done\r\n"},
                               {"UID SEARCH DELETED", "* SEARCH 5\r\n%T OK done\r\n"},
                               {"EXPUNGE", "%T NO [X] no way\r\n"}},
                              {5}},
                      Refusal{"Close",
                              {},
                              false,
                              {{"EXAMINE \"INBOX\"", "* 1 EXISTS\r\n%T OK done\r\n"},
                               {Listing.chopped(2), "%T OK done\r\n"},
                               {"CLOSE", "%T NO [X] no way\r\n"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Roads, RefusedLoginShowsOneBoxAndTheNextCheckTriesAgain) {
    Start();
    for (int i = 0; i < 2; ++i)
        server.Send(Greeting)
            .Expect("1 LOGIN \"alice\" \"secret\"\r\n")
            .Send("1 NO [AUTHENTICATIONFAILED] <b>bad</b>\r\n")
            .Expect("2 LOGOUT\r\n")
            .Send("2 OK done\r\n")
            .Close();
    ASSERT_TRUE(Check());
    ASSERT_TRUE(Check());
    EXPECT_TRUE(server.WaitDone());
    EXPECT_EQ(server.Failure(), "");
    ASSERT_EQ(Boxes().size(), 1); // one open box per account
    EXPECT_EQ(Boxes()[0]->text(), ShownText::Of("<b>bad</b>"));
    EXPECT_TRUE(win->FirstTime);
    EXPECT_TRUE(app.notices.isEmpty());
}

// A server that will not open a session has refused no password: its words come in the error
// notice of a failed connection, no box stays behind, and the next good check takes the notice
// off. Two alike in a row are told once.
TEST_F(Roads, ARefusedGreetingIsAFailedConnectionNoticeThatTheNextGoodCheckTakesOff) {
    const struct {
        const char* name;
        QByteArray greeting;
        QString words;
    } rows[] = {
        {"BYE from a server at its connection limit", "* BYE [UNAVAILABLE] too busy\r\n", "too busy"},
        {"NO", "* NO down for maintenance\r\n", "down for maintenance"},
        {"a tagged reply", "1 OK LOGIN completed\r\n", "1 OK LOGIN completed"},
        {"bytes of another protocol", "SSH-2.0-OpenSSH_9.2\r\n", "SSH-2.0-OpenSSH_9.2"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedServer peer;
        app.notices.clear();
        app.withdrawn.clear();
        MakeWindow(ScriptedServer::Address(), peer.Port());
        for (int i = 0; i < 2; ++i)
            peer.Send(row.greeting).ExpectClose();
        CheckScript::LogIn(peer);
        peer.Expect("5 EXAMINE \"INBOX\"\r\n").Send("* 0 EXISTS\r\n5 OK done\r\n");
        peer.Expect("6 CLOSE\r\n").Send("6 OK done\r\n");
        CheckScript::LogOut(peer, 7);

        ASSERT_TRUE(Check());
        ASSERT_TRUE(Check());
        EXPECT_TRUE(Boxes().isEmpty()) << "no password was refused";
        const QList<Notice> told = NoticesNamed(Tranlation::_Alerts());
        ASSERT_EQ(told.size(), 1);
        EXPECT_EQ(told[0].title, Tranlation::_ServerError());
        EXPECT_EQ(told[0].description,
                  Tranlation::_Error103() + '\n' + ShownText::Of(row.words) +
                      "\nAccount: alice@example.org\nMailserver: " + ScriptedServer::Address());
        EXPECT_TRUE(told[0].sticky);
        EXPECT_TRUE(app.withdrawn.isEmpty());

        ASSERT_TRUE(Check());
        EXPECT_TRUE(peer.WaitDone());
        EXPECT_EQ(peer.Failure(), "");
        EXPECT_EQ(app.withdrawn, QStringList{told[0].key}) << "the server is back";
        EXPECT_TRUE(Boxes().isEmpty());
    }
}

TEST_F(Roads, MissingMailboxNamesItOnceThenLogsOut) {
    Start();
    account->Boxname = "Work"; // only below INBOX: never chosen
    for (int i = 0; i < 2; ++i) {
        LogIn();
        LogOut(5);
        ASSERT_TRUE(Check());
    }
    EXPECT_TRUE(server.WaitDone());
    EXPECT_EQ(server.Failure(), "");
    ASSERT_EQ(app.notices.size(), 1);
    EXPECT_EQ(app.notices[0].name, Tranlation::_Alerts());
    EXPECT_TRUE(app.notices[0].description.contains("Mailbox: Work"))
        << app.notices[0].description.toStdString();
    EXPECT_TRUE(app.notices[0].description.contains("Account: alice@example.org"));
    EXPECT_TRUE(app.notices[0].sticky);
}

TEST_F(Roads, APortOutsideTheRangeIsToldOnceNamingTheAccount) {
    for (const int port : {65536, 70000, -1}) {
        app.notices.clear();
        MakeWindow(ScriptedServer::Address(), 143);
        account->Port = port;
        ASSERT_TRUE(Check());
        ASSERT_TRUE(Check());
        ASSERT_EQ(app.notices.size(), 1) << port;
        EXPECT_TRUE(app.notices[0].description.startsWith("The port is not between 1 and 65535"));
        EXPECT_TRUE(app.notices[0].description.contains("Account: alice@example.org"));
    }
}

TEST_F(Roads, SilentServerIsCutOffOnceAndANewCheckRuns) {
    limits.silenceMs = 300;
    Start();
    server.Send(Greeting).Expect("1 LOGIN \"alice\" \"secret\"\r\n"); // and then nothing
    ASSERT_TRUE(Check());
    EXPECT_FALSE(win->CheckRunning());
    ASSERT_EQ(app.notices.size(), 1);
    EXPECT_TRUE(app.notices[0].description.startsWith(Tranlation::_Error103()));
    // The next check connects anew; a second silence is not announced again.
    ASSERT_TRUE(WaitUntil([&] { return server.Connections() == 1; }));
    server.Close().Send(Greeting).Expect("1 LOGIN \"alice\" \"secret\"\r\n");
    ASSERT_TRUE(Check());
    EXPECT_EQ(server.Connections(), 2);
    EXPECT_EQ(app.notices.size(), 1);
}

TEST_F(Roads, AnUnansweredLogoutEndsTheCheckWithoutANotice) {
    limits.silenceMs = 300;
    Start();
    LogIn();
    server.Expect("5 EXAMINE \"INBOX\"\r\n")
        .Send("* 0 EXISTS\r\n5 OK done\r\n")
        .Expect("6 CLOSE\r\n")
        .Send("6 OK done\r\n")
        .Expect("7 LOGOUT\r\n");
    Run();
    EXPECT_FALSE(win->CheckRunning());
    ASSERT_EQ(app.notices.size(), 1); // the first check's summary alone
    EXPECT_EQ(app.notices[0].name, Tranlation::_Algemeen());
}

// What the window shows changes only with a complete listing: a check cut off at any step
// leaves the rows, the submenu and the selection of the last one, a running check does not
// blank them, the status text is cleared at the end, and a selection survives a new listing
// that still holds its message.
TEST_F(Roads, ACheckCutOffAtAnyStepKeepsWhatTheLastCompleteListingShowed) {
    limits.silenceMs = 300;
    Start();
    LogIn();
    server.Expect("5 EXAMINE \"INBOX\"\r\n")
        .Send("* 2 EXISTS\r\n5 OK done\r\n")
        .Expect("6 " + Listing)
        .Send(Fetch(1, 5, "NIL", "ann", "one", "<1@x>") + Fetch(2, 9, "NIL", "bob", "two", "<2@x>") +
              "6 OK done\r\n")
        .Expect("7 CLOSE\r\n")
        .Send("7 OK done\r\n");
    LogOut(8);
    Run();
    ASSERT_EQ(RowUids(), (QList<quint32>{5, 9}));
    win->MessageList->selectionModel()->select(win->Rows->index(1, 0),
                                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
    const QStringList submenu = SubmenuLines();
    ASSERT_EQ(submenu.size(), 5);

    const struct {
        const char* name;
        QList<QPair<QByteArray, QByteArray>> exchanges; // after the login; the server then closes
    } cuts[] = {
        {"in the selection", {{"EXAMINE \"INBOX\"", ""}}},
        {"in the listing",
         {{"EXAMINE \"INBOX\"", "* 3 EXISTS\r\n%T OK done\r\n"},
          {Listing.chopped(2), Fetch(1, 5, "NIL", "ann", "one", "<1@x>")}}},
        {"by a refused listing",
         {{"EXAMINE \"INBOX\"", "* 3 EXISTS\r\n%T OK done\r\n"}, {Listing.chopped(2), "%T NO gone\r\n"}}},
    };
    for (const auto& cut : cuts) {
        SCOPED_TRACE(cut.name);
        LogIn();
        int tag = 5;
        for (const auto& [line, answer] : cut.exchanges) {
            const QByteArray t = QByteArray::number(tag++);
            QByteArray reply = answer;
            server.Expect(t + " " + line + "\r\n")
                .Run([&] {
                    // While the check runs the list stays as it was.
                    EXPECT_EQ(RowUids(), (QList<quint32>{5, 9}));
                })
                .Send(reply.replace("%T", t));
        }
        if (QByteArray(cut.exchanges.last().second).contains("NO"))
            LogOut(tag);
        else
            server.Close();
        ASSERT_TRUE(Check());
        EXPECT_EQ(RowUids(), (QList<quint32>{5, 9}));
        EXPECT_EQ(SubmenuLines(), submenu);
        EXPECT_EQ(item->menu(), win->Submenu->m.data());
        EXPECT_EQ(win->StatusLabel->text(), "");
        const QModelIndexList selected = win->MessageList->selectionModel()->selectedRows();
        ASSERT_EQ(selected.size(), 1);
        EXPECT_EQ(win->Rows->At(selected[0].row()).uid, 9u);
        for (QMessageBox* box : Boxes())
            delete box;
    }

    // A new complete listing replaces the rows; the selected message is still there and selected.
    LogIn();
    server.Expect("5 EXAMINE \"INBOX\"\r\n")
        .Send("* 2 EXISTS\r\n5 OK done\r\n")
        .Expect("6 " + Listing)
        .Send(Fetch(1, 9, "NIL", "bob", "two", "<2@x>") + Fetch(2, 12, "NIL", "cy", "three", "<3@x>") +
              "6 OK done\r\n")
        .Expect("7 CLOSE\r\n")
        .Send("7 OK done\r\n");
    LogOut(8);
    ASSERT_TRUE(Check());
    EXPECT_TRUE(server.WaitDone());
    EXPECT_EQ(server.Failure().toStdString(), "");
    EXPECT_EQ(RowUids(), (QList<quint32>{9, 12}));
    const QModelIndexList selected = win->MessageList->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(win->Rows->At(selected[0].row()).uid, 9u);
    EXPECT_TRUE(win->DeleteButton->isEnabled());
    // The message that arrived is announced, once.
    int announced = 0;
    for (const Notice& n : app.notices)
        announced += n.description.contains("three") ? 1 : 0;
    EXPECT_EQ(announced, 1);
}

// A fetch that fails is dropped after that one failure, the user is told once, and the next
// check lists the mailbox and announces what is new.
TEST_F(Roads, AFailedFetchIsDroppedAndTheNextCheckListsAndAnnounces) {
    Start();
    win->FirstTime = false;
    win->Msgs2Fetch = {8};
    LogIn();
    server.Expect("5 EXAMINE \"INBOX\"\r\n")
        .Send("* 1 EXISTS\r\n5 OK done\r\n")
        .Expect("6 UID FETCH 8 (BODY[])\r\n")
        .Close();
    ASSERT_TRUE(Check());
    EXPECT_TRUE(win->Msgs2Fetch.isEmpty());
    ASSERT_EQ(NoticesNamed(Tranlation::_Alerts()).size(), 1);
    LogIn();
    server.Expect("5 EXAMINE \"INBOX\"\r\n")
        .Send("* 1 EXISTS\r\n5 OK done\r\n")
        .Expect("6 " + Listing)
        .Send(Fetch(1, 8, "\"Ann\"", "ann", "hello", "<8@x>") + "6 OK done\r\n")
        .Expect("7 CLOSE\r\n")
        .Send("7 OK done\r\n");
    LogOut(8);
    Run();
    EXPECT_EQ(RowUids(), QList<quint32>{8});
    EXPECT_EQ(NoticesNamed(Tranlation::_Alerts()).size(), 1);
    bool announced = false;
    for (const Notice& n : app.notices)
        announced |= n.description.contains("hello");
    EXPECT_TRUE(announced);
}

TEST_F(Roads, ARunningCheckIsNotReplacedAndAForcedRequestRunsAfterIt) {
    Start();
    LogIn();
    server
        .Run([&] {
            MyIMAPSocket* running = win->MySocket;
            win->RequestCheck(false);
            win->RequestCheck(true);
            EXPECT_EQ(win->MySocket.data(), running);
        })
        .Expect("5 EXAMINE \"INBOX\"\r\n")
        .Send("* 0 EXISTS\r\n5 OK done\r\n")
        .Expect("6 CLOSE\r\n")
        .Send("6 OK done\r\n");
    LogOut(7);
    LogIn();
    server.Expect("5 EXAMINE \"INBOX\"\r\n")
        .Send("* 0 EXISTS\r\n5 OK done\r\n")
        .Expect("6 CLOSE\r\n")
        .Send("6 OK done\r\n");
    LogOut(7);
    CheckEnds ended(win.get());
    win->RequestCheck(true);
    ASSERT_TRUE(WaitUntil([&] { return ended.Count() == 2; }));
    EXPECT_TRUE(server.WaitDone());
    EXPECT_EQ(server.Failure(), "");
    EXPECT_EQ(server.Connections(), 2);
}

} // namespace
