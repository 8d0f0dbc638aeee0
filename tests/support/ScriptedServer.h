#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>

// An in-process IMAP peer for tests: listens on a free loopback port and plays a script,
// step by step, on the connections it accepts (one after another; a Close moves on to the
// next connection). The client's bytes are compared exactly; the server's bytes can be cut
// into separate writes at chosen offsets.
//
//   ScriptedServer server;
//   server.Send("* OK ready\r\n", {3})          // written as "* O" and "K ready\r\n"
//         .Expect("1 LOGIN \"a\" \"b\"\r\n")
//         .Send("1 OK done\r\n")
//         .Close();
//   ... client connects to server.Port() ...
//   ASSERT_TRUE(server.WaitDone());
//   EXPECT_EQ(server.Failure(), "");
//
// When the script has run out the connection stays open and silent (a server that never
// answers); bytes the client sends then count as a failure.
class ScriptedServer : public QObject {
    Q_OBJECT
public:
    ScriptedServer();
    ~ScriptedServer() override;

    static QString Address() { return QStringLiteral("127.0.0.1"); }
    quint16 Port() const;

    // The server writes these bytes, cut into separate writes at the given offsets.
    ScriptedServer& Send(const QByteArray& bytes, const QList<qsizetype>& cuts = {});
    // The client's next bytes must be exactly these.
    ScriptedServer& Expect(const QByteArray& bytes);
    // The client's next bytes begin with these (a TLS hello, say); whatever else it sends on
    // this connection is ignored from then on.
    ScriptedServer& ExpectPrefix(const QByteArray& bytes);
    // Runs test code at this point of the script (for instance a call on the client).
    ScriptedServer& Run(std::function<void()> action);
    // The server closes the connection; later steps wait for the next connection.
    ScriptedServer& Close();
    // Waits until the client closes the connection.
    ScriptedServer& ExpectClose();

    // Runs the event loop until every step is done or one failed; false on time-out.
    bool WaitDone(int timeoutMs = 15000);
    bool Done() const;
    // "" when everything went as scripted; otherwise what went wrong, bytes made readable.
    QString Failure() const;
    int Connections() const { return myConnections; }
    // Every byte the client wrote, on all connections, in order.
    QByteArray Received() const { return myReceived; }

    // Every offset from 1 to size - 1: a write per byte.
    static QList<qsizetype> EveryByte(qsizetype size);
    static QString Readable(const QByteArray& bytes);

private:
    enum class Kind { Send, Expect, ExpectPrefix, Run, Close, ExpectClose };
    struct Step {
        Kind kind;
        QByteArray bytes;
        QList<qsizetype> cuts;
        std::function<void()> action;
    };

    ScriptedServer& Add(Step step);
    void Advance();
    bool NeedConnection();
    void WriteNextPiece();
    void Fail(const QString& why);
    void OnNewConnection();
    void OnReadyRead(QTcpSocket* socket);
    void OnDisconnected(QTcpSocket* socket);

    QTcpServer myServer;
    QList<Step> mySteps;
    qsizetype myIndex = 0;
    QList<QPointer<QTcpSocket>> myWaiting; // accepted, not yet in use
    QPointer<QTcpSocket> myCurrent;
    bool myCurrentClosedByClient = false;
    bool myIgnoring = false; // the client's bytes on this connection no longer count
    QByteArray myPending;    // client bytes not yet matched
    QByteArray myReceived;
    qsizetype myPiece = 0; // next piece of the Send step under way
    bool mySending = false;
    bool myAdvancing = false;
    int myConnections = 0;
    QString myFailure;
};
