// The mail window without a server at work: when a check is due, the first check's random
// shift, the title, closing (hide and store the geometry), the buttons' queues, Browse and the
// painting of the alternating list.

#include "CheckerFixture.h"
#include "checker/AlternatingList.h"
#include "checker/CheckCycle.h"
#include "checker/CheckTimes.h"
#include "checker/MessageTexts.h"
#include "settings/Tranlation.h"
#include "support/ScriptedServer.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>

namespace {

class MailWindow : public CheckerFixture {
protected:
    void SetUp() override {
        CheckerFixture::SetUp();
        clock = [this] { return now; };
        MakeWindow(ScriptedServer::Address(), server.Port());
    }
    // Whether a request starts a connection; the connection is then dropped again.
    bool Starts(bool force) {
        win->RequestCheck(force);
        const bool started = win->CheckRunning();
        if (started) {
            delete win->MySocket.data();
            win->LastChecked = now; // what the start recorded
        }
        return started;
    }
    void AddRows(const QList<quint32>& uids) {
        for (quint32 uid : uids)
            win->Rows->AddRow({"1.00 Kb", "n", "a", "s", uid, 1024});
        win->Rows->Flush();
    }
    void Select(const QList<int>& rows) {
        for (int row : rows)
            win->MessageList->selectionModel()->select(
                win->Rows->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    ScriptedServer server; // accepts and stays silent
    double now = 1000;
};

TEST_F(MailWindow, DueStrictlyAfterTheIntervalOrWhenForcedAndTitledFromTheFirstRequest) {
    EXPECT_EQ(win->windowTitle(), "Mail");
    account->Interval = 5;
    EXPECT_TRUE(Starts(false)); // never checked: due
    EXPECT_EQ(win->windowTitle(), "alice@example.org");
    now = 1300;
    EXPECT_FALSE(Starts(false));
    now = 1300.5;
    EXPECT_TRUE(Starts(false));
    EXPECT_TRUE(Starts(true));
    account->Interval = 0;
    now += 0.001;
    EXPECT_TRUE(Starts(false));
}

TEST_F(MailWindow, FirstCheckSummaryMovesTheLastCheckBackByAtMostTheInterval) {
    account->Interval = 2;
    for (int i = 0; i < 20; ++i) {
        win->LastChecked = 5000;
        win->MessageCount(4, false);
        EXPECT_LE(win->LastChecked, 5000);
        EXPECT_GE(win->LastChecked, 5000 - 120);
    }
    EXPECT_EQ(app.notices.size(), 20);
    EXPECT_EQ(app.countReports, 20);
    EXPECT_EQ(win->CountLabel->text(), "4 " + Tranlation::_Msgs());
    win->FirstTime = false;
    win->LastChecked = 5000;
    win->MessageCount(4, false);
    EXPECT_EQ(win->LastChecked, 5000);
    EXPECT_EQ(app.notices.size(), 20);
}

TEST_F(MailWindow, ShowQueuesTopDownDeleteBottomUpDoubleClickOneRow) {
    AddRows({11, 22, 33});
    EXPECT_FALSE(win->ShowButton->isEnabled());
    win->ShowButton_Action(); // nothing selected: nothing
    EXPECT_TRUE(win->Msgs2Fetch.isEmpty());
    EXPECT_FALSE(win->CheckRunning());
    Select({0, 2});
    EXPECT_TRUE(win->ShowButton->isEnabled());
    win->ShowButton_Action();
    EXPECT_EQ(win->Msgs2Fetch, (QList<quint32>{11, 33}));
    EXPECT_TRUE(win->CheckRunning());
    // A double-click while that check runs queues again; the request waits for the check.
    win->MessageList_DoubleClick(1);
    win->MessageList_DoubleClick(1);
    EXPECT_EQ(win->Msgs2Fetch, (QList<quint32>{11, 33, 22, 22}));
    win->DeleteButton_Action();
    EXPECT_EQ(win->Msgs2Delete, (QList<quint32>{33, 11}));
    EXPECT_EQ(win->Rows->rowCount(), 1);
    EXPECT_FALSE(win->DeleteButton->isEnabled());
}

TEST_F(MailWindow, ClosingHidesAndStoresTheGeometry) {
    MyPref::Preferences = MyPrefs{};
    win->setGeometry(50, 60, 700, 400);
    win->show();
    QCloseEvent close;
    QCoreApplication::sendEvent(win.get(), &close);
    EXPECT_FALSE(close.isAccepted());
    EXPECT_FALSE(win->isVisible());
    EXPECT_EQ(MyPref::Preferences.WinWidth, 700);
    EXPECT_EQ(MyPref::Preferences.WinHeight, 400);
    EXPECT_EQ(MyPref::Preferences.Wintop, win->geometry().y());
    EXPECT_EQ(MyPref::Preferences.WinLeft, win->geometry().x());
    EXPECT_TRUE(MyPref::Preferences.ColumWidths.endsWith(", *"));
    // A new window opens with it; a stored 0 is not applied.
    MyPref::Preferences.WinLeft = 0;
    IMAPWin other;
    EXPECT_EQ(other.width(), 700);
    EXPECT_EQ(other.height(), 400);
    EXPECT_EQ(other.MessageList->columnWidth(1), win->MessageList->columnWidth(1));
    MyPref::Preferences = MyPrefs{};
}

// At the default size every column shows its whole text, a size up to "999.99 Mb" or "1024.00 Kb"
// included, also in the bold of a selected row; the columns fill the list's viewport and no
// horizontal scroll bar is shown. Widths stored before (a 31 px size column) widen the same way.
TEST_F(MailWindow, AtTheDefaultSizeEveryColumnShowsItsWholeTextWithoutAHorizontalScrollBar) {
    for (const QString& stored : {QString(), QString("31, 188, 188, *")}) {
        SCOPED_TRACE(stored.toStdString());
        MyPref::Preferences = MyPrefs{};
        MyPref::Preferences.ColumWidths = stored;
        IMAPWin window;
        EXPECT_EQ(window.size(), QSize(628, 292));
        const QStringList sizes{MessageTexts::SizeText(1048576), MessageTexts::SizeText(999.99 * 1048576),
                                MessageTexts::SizeText(0)};
        QList<MessageTableModel::Row> rows;
        for (int i = 0; i < 50; ++i)
            rows.append(
                {sizes[i % 3], "Alice Example", "alice@example.org", "Welcome aboard", quint32(i + 1), 0});
        window.Rows->ReplaceRows(rows);
        window.MessageList->selectAll();
        window.show();
        QCoreApplication::processEvents();
        AlternatingList* list = window.MessageList;
        QFont bold = list->font();
        bold.setBold(true);
        const QFontMetrics metrics(bold);
        for (int column = 0; column < 4; ++column) {
            for (int row = 0; row < 3; ++row) {
                const QString text = window.Rows->index(row, column).data().toString();
                EXPECT_LE(metrics.horizontalAdvance(text) + 2 * AlternatingList::CellPadding,
                          list->columnWidth(column))
                    << "column " << column << ": " << text.toStdString();
            }
            const QString heading = window.Rows->headerData(column, Qt::Horizontal).toString();
            EXPECT_LE(QFontMetrics(list->horizontalHeader()->font()).horizontalAdvance(heading),
                      list->columnWidth(column))
                << heading.toStdString();
        }
        EXPECT_TRUE(list->verticalScrollBar()->isVisible());
        EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
        EXPECT_EQ(list->horizontalHeader()->length(), list->viewport()->width());
        // A wider window: the last column follows, still no horizontal scroll bar.
        window.resize(900, 292);
        QCoreApplication::processEvents();
        EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
        EXPECT_EQ(list->horizontalHeader()->length(), list->viewport()->width());
        window.hide();
    }
    MyPref::Preferences = MyPrefs{};
}

TEST_F(MailWindow, BrowseShowsTheAccountsWindowsAndHidesTheOthersAndSubjectsFetch) {
    CheckCycle cycle;
    auto second = std::make_shared<Account>(*account);
    second->Email = "bob@example.org";
    IMAPWin* mine = cycle.AddWindow(account);
    IMAPWin* theirs = cycle.AddWindow(second);
    theirs->show();
    cycle.Browse(mine);
    EXPECT_TRUE(mine->isVisible());
    EXPECT_FALSE(theirs->isVisible());
    // Accounts saved without an address: Browse shows the item's own window, not every window
    // whose address is empty too.
    const QString address = account->Email;
    account->Email.clear();
    second->Email.clear();
    cycle.Browse(theirs);
    EXPECT_FALSE(mine->isVisible());
    EXPECT_TRUE(theirs->isVisible());
    account->Email = address;
    // A subject with UID 2 fetches in the window that made it, whatever its tag would mean at
    // the top level and whichever window shares its address.
    second->Email = account->Email;
    MyCocoaMenuItemMBS subject("two");
    subject.Kind = MenuItemKind::Subject;
    subject.Tag = 2;
    subject.Account = account->Email;
    subject.MyWin = mine;
    cycle.FetchChosen(&subject);
    EXPECT_EQ(mine->Msgs2Fetch, QList<quint32>{2});
    EXPECT_TRUE(mine->CheckRunning());
    EXPECT_TRUE(theirs->Msgs2Fetch.isEmpty());
    // Tray total: only counting accounts.
    account->MsgCount = 3;
    second->MsgCount = 4;
    second->UseMsgCount = false;
    EXPECT_EQ(cycle.MsgCountTotal(), 3);
}

TEST_F(MailWindow, AlternatingRowsAndSelectedRowsPaintedByTheList) {
    AddRows({1, 2, 3, 4});
    Select({0, 3});
    win->MessageList->resize(800, 200); // every column in view
    const QImage image = win->MessageList->viewport()->grab().toImage();
    auto at = [&](int row) { return QColor(image.pixel(1, row * 20 + 10)); };
    EXPECT_EQ(at(0), QColor(0x1E, 0x1E, 0x64)); // selected even row: dark blue, not grey
    EXPECT_EQ(at(1), win->MessageList->palette().color(QPalette::Base));
    EXPECT_EQ(at(2), QColor(0xED, 0xED, 0xED));
    EXPECT_EQ(at(3), QColor(0x1E, 0x1E, 0x64));
    // Every cell reports its background once painted.
    int cells = 0;
    QObject::connect(win->MessageList, &AlternatingList::cellBackgroundPaint,
                     [&](QPainter*, int, int) { ++cells; });
    win->MessageList->viewport()->grab();
    EXPECT_EQ(cells, 16);
}

} // namespace
