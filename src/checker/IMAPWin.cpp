#include "checker/IMAPWin.h"

#include "checker/AccountSubmenu.h"
#include "checker/AlternatingList.h"
#include "checker/Announcement.h"
#include "checker/CheckGate.h"
#include "checker/CheckListing.h"
#include "checker/CheckTimes.h"
#include "checker/ColumnWidths.h"
#include "checker/CountTexts.h"
#include "checker/MessageFiles.h"
#include "checker/MessageTexts.h"
#include "checker/MyCocoaMenuItemMBS.h"
#include "checker/MyIMAPSocket.h"
#include "platform/ShownText.h"
#include "platform/SystemLog.h"
#include "platform/desktop/WindowPlace.h"
#include "settings/MyPref.h"
#include "settings/Tranlation.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

IMAPWin::IMAPWin(CheckServices services, QWidget* parent)
    : QWidget(parent, Qt::Window), myServices(std::move(services)), myOpening(myServices) {
    setWindowTitle(QStringLiteral("Mail"));
    resize(628, 292);
    setMinimumSize(64, 64);

    StatusLabel = new QLabel(QStringLiteral("Logging In..."), this);
    StatusLabel->setTextFormat(Qt::PlainText);
    // A note at the end of a check can be longer than the label is wide: its lines are wrapped
    // and the row grows to show all of them.
    StatusLabel->setWordWrap(true);
    CountLabel = new QLabel(this);
    CountLabel->setTextFormat(Qt::PlainText);
    CountLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont small = StatusLabel->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    StatusLabel->setFont(small);
    CountLabel->setFont(small);
    ShowButton = new QPushButton(Tranlation::_Show(), this);
    DeleteButton = new QPushButton(Tranlation::_Delete(), this);
    for (QPushButton* button : {ShowButton, DeleteButton}) {
        button->setFocusPolicy(Qt::NoFocus);
        button->setFixedSize(95, 22);
        button->setEnabled(false);
    }

    Rows = new MessageTableModel(this);
    Rows->SetHeadings(
        {Tranlation::_Size(), Tranlation::_From(), Tranlation::_Email(), Tranlation::_Subject()});
    MessageList = new AlternatingList(this);
    MessageList->setModel(Rows);
    MessageList->alternateRows = true;
    MessageList->alternateColor = QColor(0xED, 0xED, 0xED);
    MessageList->setSelectionBehavior(QAbstractItemView::SelectRows);
    MessageList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    MessageList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    MessageList->setShowGrid(false);
    MessageList->setSortingEnabled(false);
    MessageList->horizontalHeader()->setSectionsClickable(true);
    MessageList->horizontalHeader()->setSortIndicatorShown(false);
    // The last column takes the rest of the list's viewport, whatever the window's size.
    MessageList->horizontalHeader()->setStretchLastSection(true);
    MessageList->verticalHeader()->hide();
    MessageList->verticalHeader()->setDefaultSectionSize(20);
    MessageList->setWordWrap(false);
    MessageList->setFocusPolicy(Qt::NoFocus);
    // The user picks a sort column by clicking its heading; the rows are not sorted before.
    connect(MessageList->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        QHeaderView* header = MessageList->horizontalHeader();
        const Qt::SortOrder order = header->isSortIndicatorShown() &&
                                            header->sortIndicatorSection() == section &&
                                            header->sortIndicatorOrder() == Qt::AscendingOrder
                                        ? Qt::DescendingOrder
                                        : Qt::AscendingOrder;
        header->setSortIndicatorShown(true);
        header->setSortIndicator(section, order);
        Rows->sort(section, order);
    });
    connect(ShowButton, &QPushButton::clicked, this, &IMAPWin::ShowButton_Action);
    connect(DeleteButton, &QPushButton::clicked, this, &IMAPWin::DeleteButton_Action);
    connect(MessageList, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { MessageList_DoubleClick(index.row()); });
    connect(MessageList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &IMAPWin::MessageList_Change);
    connect(Rows, &QAbstractItemModel::modelReset, this, &IMAPWin::MessageList_Change);
    connect(Rows, &QAbstractItemModel::rowsRemoved, this, &IMAPWin::MessageList_Change);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(6, 4, 5, 4);
    top->addWidget(StatusLabel, 1);
    top->addWidget(CountLabel, 1);
    top->addWidget(DeleteButton);
    top->addWidget(ShowButton);
    auto* all = new QVBoxLayout(this);
    all->setContentsMargins(0, 0, 0, 14);
    all->setSpacing(0);
    all->addLayout(top);
    all->addWidget(MessageList, 1);
    setTabOrder(MessageList, ShowButton);
    setTabOrder(ShowButton, DeleteButton);

    Submenu = new AccountSubmenu(this);
    FirstTime = true;
    ApplyGeometry();
}

IMAPWin::~IMAPWin() {
    if (myServices.gate)
        myServices.gate->Forget(this);
}

void IMAPWin::ApplyGeometry() {
    const MyPrefs& prefs = MyPref::Preferences;
    QRect content = geometry();
    if (prefs.WinHeight > 0)
        content.setHeight(qMin(prefs.WinHeight, 32000));
    if (prefs.WinLeft > 0)
        content.moveLeft(qMin(prefs.WinLeft, 32000));
    if (prefs.Wintop > 0)
        content.moveTop(qMin(prefs.Wintop, 32000));
    if (prefs.WinWidth > 0)
        content.setWidth(qMin(prefs.WinWidth, 32000));
    // A stored place is the content's (see StoreGeometry). Without one the window manager
    // places the window: a place set here, even 0,0, would put the content's corner there and
    // the title bar above the screen.
    if (prefs.WinLeft > 0 || prefs.Wintop > 0)
        setGeometry(content);
    else
        resize(content.size());
    // A stored place on a screen that is gone, or one that leaves the title bar off the screen,
    // is mended once the window is shown and framed.
    WindowPlace::KeepOnScreen(this);
    // Percentages and "*" are of the list's viewport, not of the window.
    layout()->activate();
    const int viewport = MessageList->maximumViewportSize().width();
    const QString widths =
        prefs.ColumWidths.isEmpty() ? QString::fromLatin1(ColumnWidths::Default) : prefs.ColumWidths;
    // The size column shows every size whole, up to the widest of each unit.
    QList<int> needs{MessageList->NeededWidth(
        0, {MessageTexts::SizeText(1048576.0), MessageTexts::SizeText(999.99 * 1048576.0)})};
    for (int column = 1; column < 4; ++column)
        needs << MessageList->NeededWidth(column, {});
    const QList<int> list = ColumnWidths::Parse(widths, viewport, needs);
    // The last column stretches over the rest by itself.
    for (int i = 0; i < list.size() && i < 3; ++i)
        if (list[i] > 0)
            MessageList->setColumnWidth(i, list[i]);
}

void IMAPWin::StoreGeometry() {
    MyPrefs& prefs = MyPref::Preferences;
    QList<int> widths;
    for (int i = 0; i < 3; ++i)
        widths << MessageList->columnWidth(i);
    prefs.ColumWidths = ColumnWidths::Format(widths);
    // The place of the window's content, as ApplyGeometry restores it: a window manager's frame
    // around it is not counted, or the window would move by the frame at every start.
    const QRect content = geometry();
    prefs.WinHeight = content.height();
    prefs.WinLeft = content.x();
    prefs.Wintop = content.y();
    prefs.WinWidth = content.width();
}

void IMAPWin::closeEvent(QCloseEvent* event) {
    // Closing only hides the window; the application's end deletes it without a close. The
    // place is read while the window is still shown.
    StoreGeometry();
    hide();
    event->ignore();
}

void IMAPWin::RequestCheck(bool force) {
    CheckGate* gate = myServices.gate;
    // A check runs, or its connection is still closing and holds the turn.
    if (CheckRunning() || (gate && gate->IsRunning(this))) {
        if (force)
            myPendingForce = true;
        return;
    }
    if (!gate || !CNF) {
        StartCheck(force);
        return;
    }
    setWindowTitle(CNF->Email);
    // Only a due check takes a turn; one that is not due costs nothing.
    if (CheckTimes::IsDue(force, EverChecked, myServices.Now(), LastChecked, CNF->Interval))
        gate->Ask(this, [this] { StartCheck(true); });
}

void IMAPWin::StartCheck(bool force) {
    if (MySocket)
        MySocket->deleteLater();
    MySocket = new MyIMAPSocket(this, this, myServices.limits);
    CheckMail(force);
    // A check that did not start (or ended at once) gives its turn back.
    if (myServices.gate && !CheckRunning())
        myServices.gate->Done(this);
}

void IMAPWin::CheckMail(bool force) {
    if (!MySocket || !CNF)
        return;
    if (!MySocket->IsConnected() && !MySocket->Running()) {
        const double now = myServices.Now();
        if (CheckTimes::IsDue(force, EverChecked, now, LastChecked, CNF->Interval)) {
            LastChecked = now;
            EverChecked = true;
            myListedThisCheck = false;
            myToldListChanged = false;
            MySocket->SetAddress(CNF->MailServer.trimmed());
            MySocket->SetPort(CNF->Port);
            MySocket->SetUsername(CNF->Gebruikersnaam);
            MySocket->SetPassword(CNF->Wachtwoord);
            MySocket->Connect();
        }
    }
    setWindowTitle(CNF->Email);
}

bool IMAPWin::CheckRunning() const {
    return MySocket && MySocket->Running();
}

void IMAPWin::MessageCount(qint32 count, bool unseen) {
    if (!CNF)
        return;
    // An unseen-only account shows the unseen count: the mailbox total, reported on every road,
    // would stand until the next listing after a fetch or a deletion.
    const bool shown = unseen || !CNF->UNSeen || count == 0;
    if (shown) {
        myServerCount = count;
        // Messages deleted but left flagged are not counted, as they are not listed.
        ShowCount(static_cast<qint32>(qMax<qint64>(0, count - myPending.LeftFlaggedCount())));
    }
    if (FirstTime)
        PostSummary(count, unseen);
}

void IMAPWin::ShowCount(qint32 count) {
    if (AccountItem) {
        AccountItem->setText(ShownText::MenuTitle(CountTexts::AccountTitle(CNF->Email, count)));
        if (count == 0)
            Submenu->Unhang(AccountItem);
    }
    CountLabel->setText(CountTexts::CountLabel(count, Tranlation::_Msgs()));
    CNF->MsgCount = count;
    myServices.CountChanged();
}

void IMAPWin::PostSummary(qint32 count, bool unseen) {
    const QString text = CountTexts::Summary(count, unseen, Tranlation::XUnseen(), Tranlation::_MsgOnServer(),
                                             Tranlation::_MsgsOnServer());
    myServices.Notify(Tranlation::_Algemeen(), CNF->Email, text, false);
    const qint64 span = qMax<qint64>(0, static_cast<qint64>(CNF->Interval) * 60);
    LastChecked -= static_cast<double>(QRandomGenerator::global()->bounded(span + 1));
}

void IMAPWin::Notify(const QByteArray& key, const QString& name, const QString& address,
                     const QString& subject) {
    if (!MsgList.Add(key) || FirstTime || !CNF)
        return;
    Announcement::AccountSide side{CNF->Email, CNF->NotifyType, CNF->Sticky, CNF->Geluid, CNF->SoundFile};
    QList<Announcement::AlertSide> alerts;
    for (qsizetype i = 0; i < MyPref::Alerts.size(); ++i)
        if (const auto& alert = MyPref::Alerts[i])
            alerts.append({alert->Email, alert->Geluid, alert->SoundFile});
    const Announcement::Texts texts{Tranlation::_From(), Tranlation::_Sub(), Tranlation::XAlerts()};
    for (const Announcement::Step& step : Announcement::Plan(side, alerts, texts, name, address, subject)) {
        if (step.kind == Announcement::Step::Sound)
            myServices.PlaySound(step.sound, step.soundFile);
        else
            myServices.Notify(step.name, step.title, step.description, step.sticky);
    }
}

void IMAPWin::ProgressChanged(const QString& text) {
    StatusLabel->setText(text);
}

void IMAPWin::ListingCompleted(const CheckListing& listing) {
    myListedThisCheck = true;
    // Against the last validity known: a listing that names none hides no renumbering after it.
    const bool renumbered = Renumbers(listing.Validity());
    if (renumbered)
        myPending.Renumbered();
    SetShownValidity(listing.Validity());
    // Rows the user deleted stay hidden: queued ones until the server has removed them, those
    // left flagged until another program does.
    PendingDeletions::Shown shown = myPending.Apply(listing.Rows(), Msgs2Delete.Uids());
    QList<MessageTableModel::Row> rows = std::move(shown.rows);
    // The selection follows its messages into the new rows; after a renumbering its UIDs name
    // other messages, so nothing stays selected and the user chooses again.
    QSet<quint32> selected;
    for (const QModelIndex& index : MessageList->selectionModel()->selectedRows())
        selected.insert(Rows->At(index.row()).uid);
    const bool selectionDropped = renumbered && !selected.isEmpty();
    if (renumbered)
        selected.clear();
    Rows->ReplaceRows(std::move(rows));
    QItemSelection keep;
    for (int i = 0; i < Rows->rowCount(); ++i)
        if (selected.contains(Rows->At(i).uid))
            keep.select(Rows->index(i, 0), Rows->index(i, Rows->columnCount() - 1));
    MessageList->selectionModel()->select(keep, QItemSelectionModel::ClearAndSelect);
    MessageList_Change();
    if (selectionDropped && CNF) {
        SystemLog::Write(QStringLiteral("Vantler: %1: the mailbox's UID validity is now %2: the selection "
                                        "was cleared")
                             .arg(CNF->Email)
                             .arg(listing.Validity()));
        TellListChanged();
    }

    // The count and the submenu leave out what the rows leave out.
    const qint32 count = static_cast<qint32>(qMax<qint64>(0, myServerCount - shown.hidden.size()));
    if (myServerCount >= 0 && CNF && count != CNF->MsgCount)
        ShowCount(count);
    if (listing.Menu().HasBrowse() || listing.Count() > 0) {
        if (shown.hidden.isEmpty())
            Submenu->Replace(listing.Menu(), AccountItem);
        else
            Submenu->Replace(listing.MenuWithout(shown.hidden), AccountItem);
    } else {
        Submenu->Unhang(AccountItem);
    }
    // Most keys of a listing are known already, the first one aside, when all are new.
    MsgList.Reserve(std::max(MsgList.Count(), listing.Messages().size()));
    for (const CheckListing::Message& message : listing.Messages())
        Notify(message.key, message.name, message.address, message.subject);
}

void IMAPWin::MessageFetched(quint32 uid, const QByteArray& raw) {
    if (CNF)
        myOpening.Open(MessageFiles::PlaceName(*CNF), CNF->Email, uid, raw);
}

void IMAPWin::MessagesGone(const QList<quint32>& uids) {
    if (!CNF)
        return;
    // The listing that follows in this check takes the items out.
    const QString text = uids.size() == 1 ? Tranlation::_MsgGone() : Tranlation::_MsgsGone().arg(uids.size());
    myServices.Notify(Tranlation::_Algemeen(), CNF->Email, text, false);
    SystemLog::Write(QStringLiteral("Vantler: %1: %2 chosen message(s) no longer on the server")
                         .arg(CNF->Email)
                         .arg(uids.size()));
}

void IMAPWin::FetchAnswered(const QList<quint32>& uids) {
    Msgs2Fetch.RemoveSent(uids);
}

void IMAPWin::DeleteAnswered(const QList<quint32>& uids) {
    Msgs2Delete.RemoveSent(uids);
}

void IMAPWin::ListChanged(quint32 validity) {
    const QList<quint32> unopened = Msgs2Fetch.DropOtherThan(validity);
    const QList<quint32> kept = Msgs2Delete.DropOtherThan(validity);
    // Nothing was deleted: the rows come back until the fresh listing replaces them.
    Rows->RestoreRows(myPending.GiveBack(kept));
    myPending.Renumbered();
    if (!CNF)
        return;
    TellListChanged();
    SystemLog::Write(
        QStringLiteral("Vantler: %1: the mailbox's UID validity is now %2: %3 chosen to open and "
                       "%4 chosen to delete dropped, nothing sent")
            .arg(CNF->Email)
            .arg(validity)
            .arg(unopened.size())
            .arg(kept.size()));
}

// Once a check: dropped queued choices and a dropped selection are the same change to the user.
void IMAPWin::TellListChanged() {
    if (myToldListChanged)
        return;
    myToldListChanged = true;
    myServices.Notify(Tranlation::_Algemeen(), CNF->Email, Tranlation::_ListChanged().arg(CNF->Email), false);
}

void IMAPWin::MessagesDeleted(const QList<quint32>& uids) {
    myPending.Removed(uids);
}

void IMAPWin::MessagesLeftFlagged(const QList<quint32>& uids) {
    myPending.LeftFlagged(uids);
    myEndNote = Tranlation::_LeftMarked().arg(uids.size());
    SystemLog::Write(QStringLiteral("Vantler: %1: %2 message(s) marked deleted but not removed, as the "
                                    "server cannot remove chosen messages alone and others are marked too")
                         .arg(CNF ? CNF->Email : QString())
                         .arg(uids.size()));
}

void IMAPWin::CheckFailed(const CheckFailure& failure) {
    // What failed leaves its queue; rows of a deletion the server did not carry out come back.
    Msgs2Fetch.RemoveSent(failure.droppedFetch);
    Msgs2Delete.RemoveSent(failure.droppedDelete);
    if (!failure.droppedDelete.isEmpty())
        Rows->RestoreRows(myPending.GiveBack(failure.droppedDelete));
    if (failure.kind == CheckFailure::LoginRefused || failure.kind == CheckFailure::ServerRefused)
        ShowFailure(failure.text);
    else if (CNF)
        myNotices.Failed(failure, *CNF, myServices);
}

void IMAPWin::GiveBackTurn() {
    CheckGate* gate = myServices.gate;
    if (!gate || !gate->IsRunning(this))
        return;
    // The turn is the connection's: it goes once the connection is closed (the server closes
    // after LOGOUT, or the kit's logout limit does), so no more are open than the gate allows.
    if (MySocket && MySocket->IsConnected() && !myClosing.hasExpired(10000)) {
        QTimer::singleShot(10, this, &IMAPWin::GiveBackTurn);
        return;
    }
    gate->Done(this);
    if (myPendingForce) {
        myPendingForce = false;
        RequestCheck(true);
    }
}

void IMAPWin::CheckEnded(bool ok) {
    if (myServices.gate) {
        myClosing.start();
        // Not from inside the ended connection's own handler: it closes once that returns.
        QTimer::singleShot(0, this, &IMAPWin::GiveBackTurn);
    }
    StatusLabel->setText(myEndNote);
    myEndNote.clear();
    myOpening.CheckEnded();
    if (ok) {
        if (myListedThisCheck)
            FirstTime = false;
        myNotices.Succeeded(myServices);
    }
    emit CheckFinished(ok);
    if (myPendingForce) {
        myPendingForce = false;
        // Not from inside the ended connection's own handler.
        QTimer::singleShot(0, this, [this] { RequestCheck(true); });
    }
}

namespace {
QList<int> SelectedRows(AlternatingList* list) {
    QList<int> rows;
    for (const QModelIndex& index : list->selectionModel()->selectedRows())
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}
} // namespace

void IMAPWin::ShowButton_Action() {
    const QList<int> rows = SelectedRows(MessageList);
    if (rows.isEmpty())
        return;
    for (int row : rows)
        Msgs2Fetch.append(Rows->At(row).uid);
    RequestCheck(true);
}

void IMAPWin::DeleteButton_Action() {
    const QList<int> rows = SelectedRows(MessageList);
    if (rows.isEmpty())
        return;
    for (qsizetype i = rows.size() - 1; i >= 0; --i) {
        Msgs2Delete.append(Rows->At(rows[i]).uid);
        myPending.Take(Rows->TakeRow(rows[i]));
    }
    RequestCheck(true);
}

void IMAPWin::MessageList_DoubleClick(int row) {
    if (row < 0 || row >= Rows->rowCount())
        return;
    Msgs2Fetch.append(Rows->At(row).uid);
    RequestCheck(true);
}

void IMAPWin::MessageList_Change() {
    const bool any = MessageList->selectionModel() && MessageList->selectionModel()->hasSelection();
    DeleteButton->setEnabled(any);
    ShowButton->setEnabled(any);
}

void IMAPWin::ShowFailure(const QString& text) {
    const QString serverText = ShownText::Of(text);
    if (myBox) {
        myBox->setText(serverText);
        return;
    }
    myBox = new QMessageBox(QMessageBox::Warning, CNF ? CNF->Email : QString(), serverText, QMessageBox::Ok);
    myBox->setTextFormat(Qt::PlainText);
    myBox->setModal(false);
    myBox->setAttribute(Qt::WA_DeleteOnClose);
    myBox->open();
}
