#include "support/WaitUntil.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <deque>
#include <gtest/gtest.h>
#include <memory>
#include <sys/resource.h>
#include <vector>

// The real program as the first and only client of an X server that resets when its last client
// leaves (started without -noreset, as xvfb-run, a kiosk or a bare X session does), on a busy
// machine. Checking for the display before Qt connects must not make the server reset under Qt.
namespace {

// Processes that keep every core busy while the object lives.
class BusyMachine {
public:
    explicit BusyMachine(int processes) {
        for (int i = 0; i < processes; ++i) {
            auto p = std::make_unique<QProcess>();
            p->start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
            if (p->waitForStarted(10000))
                busy.push_back(std::move(p));
        }
    }
    ~BusyMachine() {
        for (auto& p : busy) {
            p->kill();
            p->waitForFinished(10000);
        }
    }
    int Running() const { return int(busy.size()); }

private:
    std::vector<std::unique_ptr<QProcess>> busy;
};

// A fresh Xvfb on a free display, without -noreset and with no client yet. Once it listens it runs
// at a low priority, so that on the busy machine its reset comes late, as a loaded server's does.
class ResettingServer {
public:
    ResettingServer() {
        server.setStandardErrorFile(QProcess::nullDevice());
        // -displayfd 1: the display number comes on standard output once the server listens.
        server.start(QStringLiteral("Xvfb"),
                     {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                      QStringLiteral("0"), QStringLiteral("640x480x24"), QStringLiteral("-nolisten"),
                      QStringLiteral("tcp")});
    }
    ~ResettingServer() {
        server.terminate();
        if (!server.waitForFinished(10000)) {
            server.kill();
            server.waitForFinished(10000);
        }
    }
    // Waits until the server listens; empty when it does not.
    QString Display() {
        if (display.isEmpty() && server.waitForStarted(10000)) {
            WaitUntil(
                [&] {
                    said += server.readAllStandardOutput();
                    return said.contains('\n') || server.state() == QProcess::NotRunning;
                },
                60000);
            if (said.contains('\n') && ::setpriority(PRIO_PROCESS, id_t(server.processId()), 10) == 0)
                display = QStringLiteral(":") + QString::fromLatin1(said.trimmed());
        }
        return display;
    }

private:
    QProcess server;
    QByteArray said;
    QString display;
};

// Whether the process has its own handler for SIGTERM. The program puts it in place right after
// Qt has connected to the display, so from then on it is up and ends cleanly when asked. Read
// from /proc: any X client of the test's own would keep the server from resetting.
bool HandlesTermination(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGTERM - 1)) & 1;
    }
    return false;
}

} // namespace

// Each start on a server of its own, which resets when the program's check leaves it: none may
// abort with Qt's "could not connect to display"; each comes up and ends with 0 when told to.
TEST(DisplayReset, AServerThatResetsWhenItsLastClientLeavesNeverAbortsAStart) {
    // Where the check let the server reset, a quarter or more of the starts here aborted: thirty
    // leave next to no chance of passing by luck.
    constexpr int starts = 30;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const int processes = std::max(12, QThread::idealThreadCount() * 3 / 2);
    BusyMachine busy(processes);
    ASSERT_EQ(busy.Running(), processes);
    QStringList failed;
    // A few servers start ahead of their turn: a server's start is slow on the busy machine.
    std::deque<std::unique_ptr<ResettingServer>> servers;
    int serversStarted = 0;
    for (int i = 1; i <= starts; ++i) {
        for (; servers.size() < 4 && serversStarted < starts; ++serversStarted)
            servers.push_back(std::make_unique<ResettingServer>());
        const std::unique_ptr<ResettingServer> server = std::move(servers.front());
        servers.pop_front();
        ASSERT_FALSE(server->Display().isEmpty()) << "Xvfb did not start";

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), server->Display());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config-%1").arg(i)));
        // No session bus: nothing on the shared desktop is touched.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                   QStringLiteral("unix:path=") + dir.filePath(QStringLiteral("no-bus")));
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(VANTLER_PROGRAM), {});
        ASSERT_TRUE(program.waitForStarted(10000));
        const bool up = WaitUntil(
            [&] {
                return program.state() == QProcess::NotRunning || HandlesTermination(program.processId());
            },
            60000);
        const bool endedAlone = program.state() == QProcess::NotRunning;
        if (!endedAlone)
            ::kill(static_cast<pid_t>(program.processId()), up ? SIGTERM : SIGKILL);
        program.waitForFinished(30000);
        const QString said = QString::fromLocal8Bit(program.readAllStandardError()).trimmed();
        QString outcome;
        if (endedAlone)
            outcome = QStringLiteral("ended before it was told to");
        else if (!up)
            outcome = QStringLiteral("not up within a minute");
        else if (program.exitStatus() != QProcess::NormalExit)
            outcome = QStringLiteral("crashed when told to end");
        else if (program.exitCode() != 0)
            outcome = QStringLiteral("ended with %1 when told to").arg(program.exitCode());
        if (!outcome.isEmpty())
            failed << QStringLiteral("start %1 %2: %3")
                          .arg(i)
                          .arg(outcome, said.section(QLatin1Char('\n'), 0, 0));
    }
    EXPECT_TRUE(failed.isEmpty()) << failed.size() << " of " << starts << " starts failed:\n"
                                  << failed.join(QLatin1Char('\n')).toStdString();
}
