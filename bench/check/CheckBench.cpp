// One whole plain check of an account by the real mail window and checking connection
// (offscreen), timed from outside by bench_measure. A timer that fires every 5 ms records how
// late it comes: the longest lateness is the longest time the event loop was blocked. After the
// check the account submenu is opened as the user opens it: the Qt menu (popped up), its largest
// sender menu, and, when a status-notifier watcher is on the session bus (VANTLER_BENCH_TRAY=1
// under tests/support/desktop-session.sh --sni), the exported D-Bus menu as a tray host opens it
// (AboutToShow, then GetLayout of the submenu, from a second bus connection).
//
//   IMAP_PASSWORD=secret bench_check HOST PORT USER MAILBOX
//   IMAP_PASSWORD=secret bench_check --accounts N HOST PORT USER MAILBOX
//
// Prints "<messages> messages, longest stall <ms> ms, rows <n>, senders <n>, submenu <ms> ms,
// sender menu <ms> ms, dbus submenu <ms> ms, listed <n>" (-1 where not measured). With
// --accounts, N accounts (all on that mailbox) are checked at once as by Check Now: prints
// "<N> accounts, windows made in <ms> ms, all checked in <s> s, longest stall <ms> ms, most
// descriptors <n>, most connections <n>".

#include "checker/AccountMenuModel.h"
#include "checker/AccountSubmenu.h"
#include "checker/CheckCycle.h"
#include "checker/IMAPWin.h"
#include "checker/MyCocoaMenuItemMBS.h"
#include "checker/MyIMAPSocket.h"
#include "settings/Account.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <cstdio>
#include <memory>

namespace {

// Records the longest time the event loop did not turn, from a 5 ms timer.
class StallMeter {
public:
    StallMeter() {
        myBeat.setTimerType(Qt::PreciseTimer);
        QObject::connect(&myBeat, &QTimer::timeout, [this] {
            const qint64 now = myClock.nsecsElapsed();
            myLongest = qMax(myLongest, now - myLast - kPeriod * 1000000LL);
            myLast = now;
            if (onBeat)
                onBeat();
        });
        myClock.start();
        myBeat.start(kPeriod);
    }
    double LongestMs() const { return qMax<qint64>(0, myLongest) / 1e6; }
    std::function<void()> onBeat;

private:
    static constexpr int kPeriod = 5;
    QElapsedTimer myClock;
    qint64 myLast = 0;
    qint64 myLongest = 0;
    QTimer myBeat;
};

std::shared_ptr<Account> MakeAccount(char** argv, const QString& address) {
    auto account = std::make_shared<Account>();
    account->Email = address;
    account->MailServer = QString::fromLocal8Bit(argv[0]);
    account->Port = QByteArray(argv[1]).toInt();
    account->Gebruikersnaam = QString::fromLocal8Bit(argv[2]);
    account->Wachtwoord = qEnvironmentVariable("IMAP_PASSWORD");
    account->Boxname = QString::fromLocal8Bit(argv[3]);
    account->UseMsgCount = true;
    account->NotifyType = 0;
    return account;
}

// Pops a menu up as the user opens it and waits until it shows; milliseconds.
double OpenMs(QMenu* menu) {
    if (!menu)
        return -1;
    QElapsedTimer t;
    t.start();
    menu->popup(QPoint(0, 0));
    while (!menu->isVisible() && !t.hasExpired(60000))
        QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    const double ms = t.nsecsElapsed() / 1e6;
    menu->hide();
    return ms;
}

QDBusMessage Call(QDBusConnection& bus, const QString& service, const QString& path, const QString& iface,
                  const QString& method, const QVariantList& args) {
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, iface, method);
    call.setArguments(args);
    // The answer comes from this very process: the call must let the event loop run.
    return bus.call(call, QDBus::BlockWithGui, 10000);
}

// The ids and labels of a dbusmenu layout's children.
QList<std::pair<int, QString>> Children(const QDBusMessage& reply) {
    QList<std::pair<int, QString>> children;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
        return children;
    const QDBusArgument root = qvariant_cast<QDBusArgument>(reply.arguments().at(1));
    int id = 0;
    QVariantMap props;
    root.beginStructure();
    root >> id >> props;
    root.beginArray();
    while (!root.atEnd()) {
        QDBusVariant v;
        root >> v;
        const QDBusArgument child = qvariant_cast<QDBusArgument>(v.variant());
        int childId = 0;
        QVariantMap childProps;
        child.beginStructure();
        child >> childId >> childProps;
        child.endStructure();
        children.append({childId, childProps.value(QStringLiteral("label")).toString()});
    }
    root.endArray();
    root.endStructure();
    return children;
}

// Opens the account's submenu through the exported menu as a tray host does: the time from
// AboutToShow to the submenu's layout, and how many entries it had.
std::pair<double, int> DBusOpen(QMenu* top, const QString& accountLabel) {
    if (qEnvironmentVariable("VANTLER_BENCH_TRAY") != QLatin1String("1") ||
        !QSystemTrayIcon::isSystemTrayAvailable())
        return {-1, -1};
    auto* tray = new QSystemTrayIcon(QIcon(QPixmap(22, 22)));
    tray->setContextMenu(top);
    tray->show();
    // A host's own connection: Qt exports the item on a connection of its own, found (as a host
    // finds it) through the watcher.
    QDBusConnection probe =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("probe"));
    const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");
    QString me, menuPath;
    QElapsedTimer wait;
    wait.start();
    while (menuPath.isEmpty() && !wait.hasExpired(10000)) {
        QCoreApplication::processEvents();
        const QDBusMessage items =
            Call(probe, QStringLiteral("org.kde.StatusNotifierWatcher"),
                 QStringLiteral("/StatusNotifierWatcher"), properties, QStringLiteral("Get"),
                 {QStringLiteral("org.kde.StatusNotifierWatcher"),
                  QStringLiteral("RegisteredStatusNotifierItems")});
        if (items.type() != QDBusMessage::ReplyMessage || items.arguments().isEmpty())
            continue;
        const QStringList registered =
            qvariant_cast<QDBusVariant>(items.arguments().first()).variant().toStringList();
        if (registered.isEmpty())
            continue;
        const QString entry = registered.last();
        const qsizetype slash = entry.indexOf(u'/');
        me = entry.left(slash);
        const QDBusMessage r = Call(
            probe, me, slash < 0 ? QStringLiteral("/StatusNotifierItem") : entry.mid(slash), properties,
            QStringLiteral("Get"), {QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Menu")});
        if (r.type() == QDBusMessage::ReplyMessage && !r.arguments().isEmpty())
            menuPath =
                qvariant_cast<QDBusObjectPath>(qvariant_cast<QDBusVariant>(r.arguments().first()).variant())
                    .path();
    }
    if (menuPath.isEmpty())
        return {-1, -1};
    const QString iface = QStringLiteral("com.canonical.dbusmenu");
    int id = -1;
    for (const auto& [childId, label] :
         Children(Call(probe, me, menuPath, iface, QStringLiteral("GetLayout"), {0, 1, QStringList()})))
        if (label == accountLabel)
            id = childId;
    if (id < 0)
        return {-1, -1};
    QElapsedTimer t;
    t.start();
    Call(probe, me, menuPath, iface, QStringLiteral("AboutToShow"), {id});
    const int listed =
        Children(Call(probe, me, menuPath, iface, QStringLiteral("GetLayout"), {id, 1, QStringList()}))
            .size();
    const double ms = t.nsecsElapsed() / 1e6;
    tray->hide();
    return {ms, listed};
}

int OpenDescriptors() {
    return static_cast<int>(
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::System).size());
}

// Established TCP connections of this process to the server's port (from /proc/self/net/tcp).
int Connections(quint16 port) {
    QFile f(QStringLiteral("/proc/self/net/tcp"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray remote = ':' + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    int n = 0;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 3 && fields[2].endsWith(remote) && fields[3] == "01")
            ++n;
    }
    return n;
}

int ManyAccounts(QApplication& app, int count, char** argv) {
    // The windows are made at start-up before the tray item shows; what is timed for the tray
    // is what follows, once it is there.
    QElapsedTimer made;
    made.start();
    CheckCycle cycle;
    for (int i = 0; i < count; ++i)
        cycle.AddWindow(MakeAccount(argv, QStringLiteral("a%1@example.org").arg(i)));
    const double madeMs = made.nsecsElapsed() / 1e6;
    StallMeter stalls;
    int mostFds = 0, mostConnections = 0;
    const quint16 port = static_cast<quint16>(QByteArray(argv[1]).toInt());
    stalls.onBeat = [&] {
        mostFds = qMax(mostFds, OpenDescriptors());
        mostConnections = qMax(mostConnections, Connections(port));
    };
    QElapsedTimer checked;
    checked.start();
    cycle.update(true);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (IMAPWin* w : cycle.IMAPWindows)
            if (w->FirstTime || w->CheckRunning())
                return;
        app.quit();
    });
    poll.start(20);
    QTimer::singleShot(600000, &app, &QCoreApplication::quit);
    app.exec();
    int done = 0;
    for (IMAPWin* w : cycle.IMAPWindows)
        done += w->FirstTime ? 0 : 1;
    std::printf("%d accounts, windows made in %.0f ms, all checked in %.2f s, longest stall %.1f ms, most "
                "descriptors %d, most connections %d\n",
                done, madeMs, checked.nsecsElapsed() / 1e9, stalls.LongestMs(), mostFds, mostConnections);
    return done == count ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc == 7 && QByteArray(argv[1]) == "--accounts")
        return ManyAccounts(app, QByteArray(argv[2]).toInt(), argv + 3);
    if (argc != 5) {
        std::fprintf(stderr, "usage: IMAP_PASSWORD=... %s [--accounts N] HOST PORT USER MAILBOX\n", argv[0]);
        return 2;
    }
    auto account = MakeAccount(argv + 1, QStringLiteral("bench@example.org"));

    IMAPWin win;
    win.CNF = account;
    QMenu top;
    MyCocoaMenuItemMBS item(account->Email);
    top.addAction(&item);
    win.AccountItem = &item;

    StallMeter stalls;
    bool ended = false;
    QObject::connect(&win, &IMAPWin::CheckFinished, [&] {
        ended = true;
        QTimer::singleShot(0, &app, &QCoreApplication::quit);
    });
    win.RequestCheck(true);
    app.exec();
    if (!ended || win.FirstTime) {
        std::fprintf(stderr, "the check did not complete\n");
        return 1;
    }
    const double stall = stalls.LongestMs();
    win.Rows->Flush();
    // The account submenu and its largest sender menu, as the user opens them.
    const double submenuMs = OpenMs(win.Submenu->m);
    const AccountMenuModel& model = win.Submenu->Model();
    const QList<qsizetype> shown = model.ShownSenders();
    qsizetype largest = -1;
    for (qsizetype k = 0; k < shown.size() && k < win.Submenu->Menus.size(); ++k)
        if (largest < 0 ||
            model.Senders()[shown[k]].subjects.size() > model.Senders()[shown[largest]].subjects.size())
            largest = k;
    const double senderMs = largest >= 0 ? OpenMs(win.Submenu->Menus[largest]) : -1;
    const auto [dbusMs, listed] = DBusOpen(&top, item.text());
    std::printf(
        "%d messages, longest stall %.1f ms, rows %d, senders %lld, submenu %.1f ms, sender menu %.1f ms, "
        "dbus submenu %.1f ms, listed %d\n",
        account->MsgCount, stall, win.Rows->rowCount(), static_cast<long long>(model.Senders().size()),
        submenuMs, senderMs, dbusMs, listed);
    return 0;
}
