#include "checker/IMAPWin.h"

#include "checker/AlternatingList.h"
#include "checker/Announcement.h"
#include "checker/AppServices.h"
#include "checker/CheckTimes.h"
#include "checker/CountTexts.h"
#include "checker/MyCocoaMenuItemMBS.h"
#include "checker/MyIMAPSocket.h"
#include "platform/ProjectSounds.h"
#include "settings/MyPref.h"
#include "settings/Tranlation.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTimer>
#include <QVBoxLayout>

IMAPWin::IMAPWin(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(QStringLiteral("Mail"));
    resize(628, 292);
    setMinimumSize(64, 64);

    StatusLabel = new QLabel(QStringLiteral("Logging In..."), this);
    StatusLabel->setTextFormat(Qt::PlainText);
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

    FirstTime = true;
    ApplyGeometry();
}

IMAPWin::~IMAPWin() {
    delete m;
}

// Column widths as the settings keep them: entries joined by ", ", each pixels ("62"), a
// percentage of the list's width ("30%") or "*" for the rest.
namespace {
QList<int> ParseWidths(const QString& text, int total) {
    QList<int> widths;
    const QStringList parts = text.split(u',');
    int used = 0;
    int star = -1;
    for (int i = 0; i < parts.size() && i < 4; ++i) {
        const QString part = parts[i].trimmed();
        int width = -1;
        bool ok = false;
        if (part == QLatin1String("*")) {
            star = i;
        } else if (part.endsWith(u'%')) {
            const double percent = part.chopped(1).trimmed().toDouble(&ok);
            if (ok && percent >= 0 && percent <= 100)
                width = static_cast<int>(total * percent / 100.0);
        } else {
            const int pixels = part.toInt(&ok);
            if (ok && pixels >= 0 && pixels <= 32000)
                width = pixels;
        }
        widths.append(width);
        if (width > 0)
            used += width;
    }
    if (star >= 0)
        widths[star] = qMax(20, total - used);
    return widths;
}
} // namespace

void IMAPWin::ApplyGeometry() {
    const MyPrefs& prefs = MyPref::Preferences;
    QRect frame = geometry();
    if (prefs.WinHeight > 0)
        frame.setHeight(qMin(prefs.WinHeight, 32000));
    if (prefs.WinLeft > 0)
        frame.moveLeft(qMin(prefs.WinLeft, 32000));
    if (prefs.Wintop > 0)
        frame.moveTop(qMin(prefs.Wintop, 32000));
    if (prefs.WinWidth > 0)
        frame.setWidth(qMin(prefs.WinWidth, 32000));
    setGeometry(frame);
    const QString widths =
        prefs.ColumWidths.isEmpty() ? QStringLiteral("5%, 30%, 30%, *") : prefs.ColumWidths;
    const QList<int> list = ParseWidths(widths, frame.width());
    for (int i = 0; i < list.size(); ++i)
        if (list[i] > 0)
            MessageList->setColumnWidth(i, list[i]);
}

void IMAPWin::StoreGeometry() {
    MyPrefs& prefs = MyPref::Preferences;
    QStringList widths;
    for (int i = 0; i < 3; ++i)
        widths << QString::number(MessageList->columnWidth(i));
    widths << QStringLiteral("*");
    prefs.ColumWidths = widths.join(QLatin1String(", "));
    prefs.WinHeight = height();
    prefs.WinLeft = x();
    prefs.Wintop = y();
    prefs.WinWidth = width();
}

void IMAPWin::closeEvent(QCloseEvent* event) {
    // Closing only hides the window; the application's end deletes it without a close.
    hide();
    StoreGeometry();
    event->ignore();
}

void IMAPWin::RequestCheck(bool force) {
    if (CheckRunning()) {
        if (force)
            myPendingForce = true;
        return;
    }
    if (MySocket)
        MySocket->deleteLater();
    MySocket = new MyIMAPSocket(this);
    connect(MySocket, &MyIMAPSocket::CheckEnded, this, &IMAPWin::OnCheckEnded);
    CheckMail(force);
}

void IMAPWin::OnCheckEnded() {
    emit CheckEnded();
    if (myPendingForce) {
        myPendingForce = false;
        // Not from inside the ended connection's own handler.
        QTimer::singleShot(0, this, [this] { RequestCheck(true); });
    }
}

void IMAPWin::CheckMail(bool force) {
    if (!MySocket || !CNF)
        return;
    if (!MySocket->IsConnected() && !MySocket->Running()) {
        const double now = CheckTimes::Now();
        if (CheckTimes::IsDue(force, EverChecked, now, LastChecked, CNF->Interval)) {
            LastChecked = now;
            EverChecked = true;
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
    if (AccountItem) {
        AccountItem->setText(MenuText(CountTexts::AccountTitle(CNF->Email, count)));
        if (count == 0)
            AccountItem->setMenu(static_cast<QMenu*>(nullptr));
    }
    CountLabel->setText(CountTexts::CountLabel(count, Tranlation::_Msgs()));
    CNF->MsgCount = count;
    if (AppServices* app = AppServices::Instance())
        app->DisplMsgCount();
    if (FirstTime) {
        const QString text = CountTexts::Summary(count, unseen, Tranlation::XUnseen(),
                                                 Tranlation::_MsgOnServer(), Tranlation::_MsgsOnServer());
        if (AppServices* app = AppServices::Instance())
            app->GrowlNotify(Tranlation::_Algemeen(), CNF->Email, text, false);
        const qint64 span = qMax<qint64>(0, static_cast<qint64>(CNF->Interval) * 60);
        LastChecked -= static_cast<double>(QRandomGenerator::global()->bounded(span + 1));
    }
}

void IMAPWin::Notify(const MessageEnvelopePtr& env, const QString& name, const QString& address,
                     const QString& subject, quint32 uid) {
    const QByteArray key =
        env ? SeenKeys::KeyOf(env->MessageID(), env->Date(), uid) : SeenKeys::KeyOf({}, {}, uid);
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
            PlaySound(step.sound, step.soundFile);
        else if (AppServices* app = AppServices::Instance())
            app->GrowlNotify(step.name, step.title, step.description, step.sticky);
    }
}

void IMAPWin::PlaySound(qint32 index, const QString& path) {
    if ((index >= 1 && index <= 12) || index == 14)
        ProjectSounds::Play(index, path);
}

QString IMAPWin::MenuText(const QString& text) {
    QString shown = text;
    shown.replace(u'&', QLatin1String("&&"));
    shown.replace(u'\t', u' ');
    return shown;
}

void IMAPWin::RenewSubmenu() {
    MenuModel.Clear();
    MenuItems.clear();
    Menus.clear();
    mySendersMade = 0;
    mySubjectsMade.clear();
    myBrowseMade = false;
    QMenu* old = m;
    m = new QMenu(this);
    connect(m, &QMenu::aboutToShow, this, &IMAPWin::FillSubmenu);
    if (AccountItem)
        AccountItem->setMenu(m.data());
    if (old)
        old->deleteLater();
}

void IMAPWin::AddBrowse(bool hang) {
    MenuModel.SetBrowse();
    if (hang && AccountItem && m)
        AccountItem->setMenu(m.data());
}

namespace {
MyCocoaMenuItemMBS* MakeItem(IMAPWin* win, QMenu* menu, const QString& title, qint64 tag) {
    auto* item = new MyCocoaMenuItemMBS(IMAPWin::MenuText(title), menu);
    item->setEnabled(true);
    item->Tag = tag;
    item->Account = win->CNF ? win->CNF->Email : QString();
    item->MyWin = win;
    return item;
}
} // namespace

void IMAPWin::FillSubmenu() {
    if (!m)
        return;
    if (MenuModel.HasBrowse() && !myBrowseMade) {
        MyCocoaMenuItemMBS* browse = MakeItem(this, m, Tranlation::XBrowse(), -1);
        MenuItems.append(browse);
        const QList<QAction*> actions = m->actions();
        m->insertAction(actions.isEmpty() ? nullptr : actions.first(), browse);
        myBrowseMade = true;
    }
    const QList<AccountMenuModel::Sender>& senders = MenuModel.Senders();
    for (; mySendersMade < senders.size(); ++mySendersMade) {
        const qsizetype index = mySendersMade;
        MyCocoaMenuItemMBS* item = MakeItem(this, m, senders[index].name, -1);
        MenuItems.append(item);
        m->addAction(item);
        auto* menu = new QMenu(m);
        Menus.append(menu);
        item->setMenu(menu);
        mySubjectsMade.append(0);
        connect(menu, &QMenu::aboutToShow, this, [this, index] { FillSenderMenu(index); });
    }
}

void IMAPWin::FillSenderMenu(qsizetype sender) {
    const QList<AccountMenuModel::Sender>& senders = MenuModel.Senders();
    if (sender < 0 || sender >= senders.size() || sender >= Menus.size() || !Menus[sender])
        return;
    QMenu* menu = Menus[sender];
    const QList<AccountMenuModel::Subject>& subjects = senders[sender].subjects;
    for (qsizetype& made = mySubjectsMade[sender]; made < subjects.size(); ++made) {
        MyCocoaMenuItemMBS* item = MakeItem(this, menu, subjects[made].title, subjects[made].uid);
        MenuItems.append(item);
        menu->addAction(item);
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
        myRemovedRows.append(Rows->TakeRow(rows[i]));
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

void IMAPWin::ForgetRemovedRows() {
    myRemovedRows.clear();
}

void IMAPWin::RestoreRemovedRows() {
    Rows->RestoreRows(myRemovedRows);
    myRemovedRows.clear();
}

void IMAPWin::ShowFailure(const QString& serverText) {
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

void IMAPWin::ErrorNotice(const QString& firstLine) {
    if (!CNF || firstLine == myLastError)
        return;
    myLastError = firstLine;
    const QString text = firstLine + QLatin1String("\nAccount: ") + CNF->Email +
                         QLatin1String("\nMailserver: ") + CNF->MailServer;
    if (AppServices* app = AppServices::Instance())
        app->GrowlNotify(Tranlation::_Alerts(), Tranlation::_ServerError(), text, true);
}

void IMAPWin::ClearErrorState() {
    myLastError.clear();
}
