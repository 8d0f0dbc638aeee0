// Turns of the check cycle against servers that hang: accounts whose last check failed do not
// hold back a healthy one on the next round, nor leave turns unused.

#include "CheckScript.h"
#include "CheckerFixture.h"
#include "checker/CheckCycle.h"
#include "support/QtPrinters.h"
#include "support/ScriptedServer.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

using namespace CheckScript;

// Greets, answers the login and then says nothing more, on every connection: a server that
// hangs after the login until the client gives up on it.
class HangingServer : public QObject {
public:
    HangingServer() {
        listening = myServer.listen(QHostAddress::LocalHost);
        connect(&myServer, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* client = myServer.nextPendingConnection()) {
                ++connections;
                client->setParent(this);
                client->write(Greeting);
                connect(client, &QTcpSocket::readyRead, this, [client] {
                    while (client->canReadLine())
                        if (client->readLine().startsWith("1 LOGIN "))
                            client->write("1 OK done\r\n");
                });
                connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
            }
        });
    }
    quint16 Port() const { return myServer.serverPort(); }

    bool listening = false;
    int connections = 0;

private:
    QTcpServer myServer;
};

class Turns : public CheckerFixture {};

// Eight accounts on a hanging server take all eight turns of the first round, before the
// healthy account. On the next round the healthy account asks first and is checked while they
// hang; they take every other turn, and the last of them the healthy account's once it ends.
TEST_F(Turns, AccountsThatHungLastTimeDoNotHoldBackAHealthyOne) {
    HangingServer hanging;
    ASSERT_TRUE(hanging.listening);
    ScriptedServer healthy;
    for (int round = 0; round < 2; ++round) {
        LogIn(healthy);
        healthy.Expect("5 EXAMINE \"INBOX\"\r\n")
            .Send("* 0 EXISTS\r\n5 OK done\r\n")
            .Expect("6 CLOSE\r\n")
            .Send("6 OK done\r\n");
        LogOut(healthy, 7);
    }
    QStringList ended; // "address ok" or "address failed", as checks end
    CheckServices services;
    services.app = &app;
    services.limits.silenceMs = 2000; // far longer than a check on loopback takes
    CheckCycle cycle(services);
    for (int n = 1; n <= 9; ++n) {
        auto a = std::make_shared<Account>();
        a->Email =
            n < 9 ? QStringLiteral("hangs%1@example.org").arg(n) : QStringLiteral("healthy@example.org");
        a->MailServer = ScriptedServer::Address();
        a->Port = n < 9 ? hanging.Port() : healthy.Port();
        a->Gebruikersnaam = "alice";
        a->Wachtwoord = "secret";
        a->Interval = 60;
        IMAPWin* w = cycle.AddWindow(a);
        QObject::connect(w, &IMAPWin::CheckFinished, &cycle,
                         [&ended, w](bool ok) { ended << w->CNF->Email + (ok ? " ok" : " failed"); });
    }
    const auto roundOver = [&](int checks) {
        return WaitUntil([&] { return ended.size() == checks && cycle.Gate().Running() == 0; }, 60000);
    };

    cycle.update(true);
    EXPECT_EQ(cycle.Gate().Running(), 8);
    ASSERT_TRUE(roundOver(9)) << ended.join(", ").toStdString();
    EXPECT_EQ(ended.last(), "healthy@example.org ok"); // nothing told it the others would hang

    ended.clear();
    cycle.update(true);
    EXPECT_EQ(cycle.Gate().Running(), 8); // the healthy one, and seven that hung
    ASSERT_TRUE(roundOver(9)) << ended.join(", ").toStdString();
    EXPECT_EQ(ended.first(), "healthy@example.org ok") << ended.join(", ").toStdString();
    EXPECT_EQ(ended.count("healthy@example.org ok"), 1);
    EXPECT_EQ(hanging.connections, 16); // every account that hangs was tried again
    EXPECT_TRUE(healthy.WaitDone());
    EXPECT_EQ(healthy.Failure(), "");
}

} // namespace
