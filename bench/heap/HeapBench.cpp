// The live heap over thousands of checks: the real application (its status item with the count
// drawn on the icon and in the tool tip, its menu, one mail window per account, the checking
// connections, the account submenus) checks accounts on an in-process IMAP server whose
// mailboxes change at every check: messages leave and come back under new UIDs, now and then a
// new one arrives from a sender never seen before and the oldest newcomers gone are deleted for
// good, so counts, senders and subjects keep changing while the mailboxes stay alike. The warm-up
// lets the mailboxes' mix of senders settle.
// After every round (a Check Now of every account) each account submenu and its sender menus are
// brought up to date as a tray host opens them. glibc's in-use bytes (mallinfo2().uordblks) are
// read, once the deferred deletions have run and the session bus has taken every message the
// tray sent, at the end of every cycle of rounds after which each mailbox holds as many messages
// as at the start.
//
//   bench_heap [--accounts 30] [--checks 24000] [--warmup 24000] [--goal-kb 20]
// (VANTLER_BENCH_SAMPLES=1 also prints the live heap at the end of every cycle of rounds)
//
// Runs offscreen unless QT_QPA_PLATFORM says otherwise; under a desktop with a tray host (XEmbed
// or a status-notifier watcher) the status item is the real tray's. Prints
//   "heap: <n> accounts, <checks> checks after <warmup> warm-up, live heap <a> KB -> <b> KB,
//    growth <g> KB per 1000 checks (readings within <w> KB of that line), new seen keys <k>,
//    rss <r> MB"
// with the growth as the median of the slopes between every two readings (one reading thrown far
// off by a busy machine moves it little, unlike a least-squares line) and <w> the farthest
// reading from it, then whether the growth is under the goal. The exit code is 1 when a check
// failed or the goal was missed.

#include "app/App.h"
#include "checker/AccountSubmenu.h"
#include "checker/CheckCycle.h"
#include "checker/IMAPWin.h"
#include "platform/desktop/StatusItem.h"
#include "settings/Account.h"
#include "settings/MyPref.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QPointer>
#include <QRandomGenerator>
#include <QSystemTrayIcon>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <malloc.h>
#include <memory>
#include <vector>

namespace {

struct Message {
    int serial = 0; // its Message-ID; the same message keeps it when it comes back
    int sender = 0;
    quint32 uid = 0;
};

// One account's mailbox: the messages there now and those that have left and may come back.
struct Mailbox {
    QList<Message> present;
    QList<Message> away;
    quint32 nextUid = 1;
};

// Rows of a listing, as a server writes them.
QByteArray Row(int number, const Message& m, int account) {
    const QByteArray sender =
        m.sender < 0 ? "newcomer" + QByteArray::number(-m.sender) : "sender" + QByteArray::number(m.sender);
    const QByteArray id = "<" + QByteArray::number(m.serial) + "." + QByteArray::number(account) + "@bench>";
    return "* " + QByteArray::number(number) + " FETCH (UID " + QByteArray::number(m.uid) +
           " FLAGS () INTERNALDATE \"01-Jan-2024 10:00:00 +0000\" RFC822.SIZE " +
           QByteArray::number(1000 + m.serial % 5000) +
           " ENVELOPE (\"Mon, 1 Jan 2024 10:00:00 +0000\" \"Subject " + QByteArray::number(m.serial) +
           " of " + sender + "\" ((\"Name " + sender + "\" NIL \"" + sender +
           "\" \"example.org\")) NIL NIL NIL NIL NIL NIL \"" + id + "\"))\r\n";
}

// An IMAP server that answers what a plain check asks, for users "u<account>".
class BenchServer : public QObject {
public:
    explicit BenchServer(QList<Mailbox>* boxes) : myBoxes(boxes) {
        myServer.listen(QHostAddress::LocalHost);
        connect(&myServer, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = myServer.nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, this, [this, s] { Read(s); });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
                s->write("* OK [CAPABILITY IMAP4rev1 AUTH=PLAIN] ready\r\n");
            }
        });
    }
    quint16 Port() const { return myServer.serverPort(); }

private:
    void Read(QTcpSocket* s) {
        while (s->canReadLine()) {
            const QByteArray line = s->readLine().trimmed();
            const qsizetype space = line.indexOf(' ');
            const QByteArray tag = line.left(space);
            const QByteArray command = line.mid(space + 1);
            const QByteArray ok = tag + " OK done\r\n";
            if (command.startsWith("LOGIN ")) {
                // LOGIN "u<n>" "secret"
                const int account = command.mid(8, command.indexOf('"', 8) - 8).toInt();
                s->setProperty("account", account);
                s->write(ok);
            } else if (command == "LIST \"\" \"\"") {
                s->write("* LIST (\\Noselect) \"/\" \"\"\r\n" + ok);
            } else if (command == "NAMESPACE") {
                s->write("* NAMESPACE ((\"\" \"/\")) NIL NIL\r\n" + ok);
            } else if (command.startsWith("LIST ")) {
                s->write("* LIST () \"/\" \"INBOX\"\r\n" + ok);
            } else if (command.startsWith("EXAMINE ") || command.startsWith("SELECT ")) {
                const Mailbox& box = (*myBoxes)[s->property("account").toInt()];
                s->write("* " + QByteArray::number(box.present.size()) +
                         " EXISTS\r\n* OK [UIDVALIDITY 7] ok\r\n" + tag + " OK [READ-ONLY] done\r\n");
            } else if (command.startsWith("UID FETCH 1:* ")) {
                const int account = s->property("account").toInt();
                const Mailbox& box = (*myBoxes)[account];
                QByteArray rows;
                for (qsizetype i = 0; i < box.present.size(); ++i)
                    rows += Row(static_cast<int>(i + 1), box.present[i], account);
                s->write(rows + ok);
            } else if (command == "LOGOUT") {
                s->write("* BYE bye\r\n" + ok);
                s->disconnectFromHost();
                return;
            } else if (command == "CLOSE" || command == "NOOP") {
                s->write(ok);
            } else {
                s->write(tag + " BAD unknown\r\n");
            }
        }
    }

    QTcpServer myServer;
    QList<Mailbox>* myBoxes;
};

// Counts notices instead of showing them: what is measured is the checks, the menus and the
// tray, not a notification server or notice windows.
class BenchApp : public App {
public:
    void GrowlNotify(const QString&, const QString&, const QString&, bool) override { ++notices; }
    void KeyedNotify(const QString&, const QString&, const QString&, const QString&, bool) override {
        ++notices;
    }
    qint64 notices = 0;

protected:
    void QuitProgram(int) override {}
};

// Rounds after which every mailbox again holds as many messages as at the start.
constexpr int kCycle = 41;

// Brings the mailbox to its size for this round: a few messages leave, a few that left come back
// (under new UIDs), now and then one arrives from a sender never seen before, and the oldest of
// those newcomers gone are deleted for good. Sizes run from 20 to 60 and back, each account a step apart,
// so the total count changes at every round and repeats after kCycle rounds.
void Churn(Mailbox& box, int account, int round, QRandomGenerator& random, int& serials, int& newcomers) {
    const qsizetype size = 20 + (round + 7 * account) % kCycle;
    if (random.bounded(30) == 0)
        box.present.append({++serials, -(++newcomers), box.nextUid++});
    for (int i = static_cast<int>(random.bounded(4)); i > 0 && box.present.size() > 1; --i)
        box.away.append(box.present.takeAt(random.bounded(box.present.size())));
    while (box.present.size() > size)
        box.away.append(box.present.takeAt(random.bounded(box.present.size())));
    while (box.present.size() < size && !box.away.isEmpty()) {
        Message m = box.away.takeAt(random.bounded(box.away.size()));
        m.uid = box.nextUid++;
        box.present.append(m);
    }
    // Only newcomers are deleted for good, the oldest first, so the mailbox keeps its regular
    // senders and about as many newcomers at any time.
    qsizetype newcomersAway = 0;
    for (const Message& m : box.away)
        newcomersAway += m.sender < 0 ? 1 : 0;
    for (qsizetype i = 0; i < box.away.size() && newcomersAway > 20;) {
        if (box.away[i].sender < 0) {
            box.away.removeAt(i);
            --newcomersAway;
        } else {
            ++i;
        }
    }
}

qint64 LiveHeap() {
    return static_cast<qint64>(mallinfo2().uordblks);
}

double RssMb() {
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * 4096 / 1048576.0 : -1;
}

// Under a status-notifier tray every count, picture and menu change goes out as a D-Bus
// message; on a busy machine the bus daemon reads them late and megabytes of them wait in the
// connection's queue. A call answered by the daemon returns only after everything sent before it
// was written, so the queue is empty when the heap is read.
void DrainSessionBus() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected())
        bus.call(QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")));
}

double Median(std::vector<double> values) {
    if (values.empty())
        return 0;
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    if (values.size() % 2 == 1)
        return *middle;
    return (*middle + *std::max_element(values.begin(), middle)) / 2;
}

// Median of the slopes between every two points: a few readings far off the line barely move it.
double MedianSlope(const std::vector<std::pair<double, double>>& points) {
    std::vector<double> slopes;
    for (size_t i = 0; i < points.size(); ++i)
        for (size_t j = i + 1; j < points.size(); ++j)
            if (points[j].first != points[i].first)
                slopes.push_back((points[j].second - points[i].second) / (points[j].first - points[i].first));
    return Median(std::move(slopes));
}

// The largest distance of a reading from the line of that slope through the readings' middle.
double Swing(const std::vector<std::pair<double, double>>& points, double slope) {
    std::vector<double> offsets;
    for (const auto& [x, y] : points)
        offsets.push_back(y - slope * x);
    const double middle = Median(offsets);
    double most = 0;
    for (double o : offsets)
        most = std::max(most, std::abs(o - middle));
    return most;
}

int Value(int argc, char** argv, const char* name, int fallback) {
    for (int i = 1; i + 1 < argc; ++i)
        if (QByteArray(argv[i]) == name)
            return QByteArray(argv[i + 1]).toInt();
    return fallback;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const int accounts = Value(argc, argv, "--accounts", 30);
    // The heap keeps settling, more slowly with every cycle, for some 20 cycles (menus taking their
    // final places, the newcomers' mix): a shorter warm-up reads that settling as growth.
    const int checks = Value(argc, argv, "--checks", 24000);
    const int warmup = Value(argc, argv, "--warmup", 24000);
    const int goalKb = Value(argc, argv, "--goal-kb", 20);
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    QApplication qapp(argc, argv);
    const bool realTray = QSystemTrayIcon::isSystemTrayAvailable();
    if (!realTray)
        StatusItem::SetAvailabilityForTests([] { return true; });

    QRandomGenerator random(20240101);
    QList<Mailbox> boxes(accounts);
    int serials = 0, newcomers = 0;
    for (int a = 0; a < accounts; ++a) {
        for (int i = 0; i < 120; ++i) {
            Message m{++serials, static_cast<int>(random.bounded(60)), boxes[a].nextUid++};
            (i < 20 + (7 * a) % kCycle ? boxes[a].present : boxes[a].away).append(m);
        }
    }
    BenchServer server(&boxes);

    QList<std::shared_ptr<Account>> list;
    for (int i = 0; i < accounts; ++i) {
        auto a = std::make_shared<Account>();
        a->Email = QStringLiteral("a%1@example.org").arg(i);
        a->MailServer = QStringLiteral("127.0.0.1");
        a->Port = server.Port();
        a->Gebruikersnaam = QStringLiteral("u%1").arg(i);
        a->Wachtwoord = QStringLiteral("secret");
        a->NotifyType = 2; // notices only: no sound device is needed
        a->UseMsgCount = true;
        list.append(a);
    }
    MyPref::Accounts = list;
    MyPref::WritePreferences();
    MyPref::Release();

    auto app = std::make_unique<BenchApp>();
    app->Event_Open();
    if (!app->IsOpen() || app->IMAPWindows().size() != accounts) {
        std::fprintf(stderr, "the application did not open its %d accounts\n", accounts);
        return 1;
    }
    app->clk->stop(); // rounds are started here, one after another
    const QList<IMAPWin*> windows = app->IMAPWindows();
    int ended = 0, failed = 0;
    for (IMAPWin* w : windows)
        QObject::connect(w, &IMAPWin::CheckFinished, [&](bool ok) {
            ++ended;
            failed += ok ? 0 : 1;
        });

    int rounds = 0;
    // One round: every account checks, then its submenus are opened as a tray host opens them.
    auto round = [&] {
        ended = 0;
        app->update(true);
        QElapsedTimer t;
        t.start();
        while ((ended < accounts || app->Cycle->Gate().Running() > 0) && !t.hasExpired(120000))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        for (IMAPWin* w : windows) {
            if (QMenu* m = w->Submenu->m) {
                emit m->aboutToShow();
                for (const QPointer<QMenu>& sender : w->Submenu->Menus)
                    if (sender)
                        emit sender->aboutToShow();
            }
        }
        emit app->StatusMenu()->aboutToShow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        DrainSessionBus();
        ++rounds;
        for (int i = 0; i < accounts; ++i)
            Churn(boxes[i], i, rounds, random, serials, newcomers);
        return ended == accounts;
    };

    // Whole cycles only, and the heap read at their ends, where every mailbox is as large as at
    // the first: what the menus hold then is the same amount, whatever it shows.
    auto cycle = [&] {
        for (int r = 0; r < kCycle; ++r)
            if (!round())
                return false;
        return true;
    };
    int done = 0;
    while (done < warmup && cycle())
        done += kCycle * accounts;
    qint64 keysBefore = 0;
    for (IMAPWin* w : windows)
        keysBefore += w->MsgList.Count();
    const qint64 heapBefore = LiveHeap();
    std::vector<std::pair<double, double>> samples{{0.0, static_cast<double>(heapBefore)}};
    int measured = 0;
    while (measured < checks && cycle()) {
        measured += kCycle * accounts;
        samples.emplace_back(measured, static_cast<double>(LiveHeap()));
        if (qEnvironmentVariableIsSet("VANTLER_BENCH_SAMPLES"))
            std::printf("after %d checks: live heap %.0f KB\n", measured, samples.back().second / 1024.0);
    }
    const qint64 heapAfter = LiveHeap();
    qint64 keysAfter = 0;
    for (IMAPWin* w : windows)
        keysAfter += w->MsgList.Count();
    const double slope = MedianSlope(samples);
    const double perThousand = slope * 1000.0 / 1024.0;
    std::printf("heap: %d accounts, %d checks after %d warm-up, %s tray, live heap %.0f KB -> %.0f KB, "
                "growth %.1f KB per 1000 checks (readings within %.0f KB of that line), new seen keys %lld, "
                "notices %lld, failed checks %d, rss %.1f MB\n",
                accounts, measured, done, realTray ? "real" : "no", heapBefore / 1024.0, heapAfter / 1024.0,
                perThousand, Swing(samples, slope) / 1024.0, static_cast<long long>(keysAfter - keysBefore),
                static_cast<long long>(app->notices), failed, RssMb());
    const bool met = perThousand < goalKb;
    std::printf("goal: live heap growth below %d KB per 1000 checks: %s\n", goalKb, met ? "met" : "NOT met");
    app.reset();
    return measured >= checks && failed == 0 && met ? 0 : 1;
}
