/*
 * Plays a fixed script against clients of a loopback TCP server: steps send bytes, optionally in
 * pieces, expect exact or prefix bytes, run actions, or close or await a close. Connections are
 * taken one at a time in arrival order. Advance is the one driver, called from Add, new
 * connections, reads, disconnects and the send timer, and it runs steps until one has to wait. The
 * first failure is kept with its 1-based step number and aborts the current connection; WaitDone
 * spins the event loop until the script ends or fails.
 */
#include "support/ScriptedServer.h"

#include "support/WaitUntil.h"

#include <QTimer>
#include <algorithm>

ScriptedServer::ScriptedServer() {
    connect(&myServer, &QTcpServer::newConnection, this, &ScriptedServer::OnNewConnection);
    // Port 0 lets the system pick a free port; a failure to listen is kept so WaitDone reports it.
    if (!myServer.listen(QHostAddress::LocalHost, 0))
        myFailure = QStringLiteral("cannot listen on 127.0.0.1: ") + myServer.errorString();
}

ScriptedServer::~ScriptedServer() {
    for (QTcpSocket* s : findChildren<QTcpSocket*>()) {
        // Disconnecting first keeps abort's disconnected signal from reaching OnDisconnected and
        // Advance while the server is being destroyed.
        s->disconnect(this);
        s->abort();
    }
    myServer.close();
}

quint16 ScriptedServer::Port() const {
    return myServer.serverPort();
}

ScriptedServer& ScriptedServer::Add(Step step) {
    mySteps.append(std::move(step));
    // Steps added while the script runs (or after it ran out) are picked up at once.
    QTimer::singleShot(0, this, &ScriptedServer::Advance);
    return *this;
}

ScriptedServer& ScriptedServer::Send(const QByteArray& bytes, const QList<qsizetype>& cuts) {
    QList<qsizetype> c;
    // Cuts at 0, at the end or beyond are dropped, and the rest are sorted and deduplicated:
    // "abcd" with cuts 3, 0, 1, 3, 9 keeps 1 and 3 and goes out as "a", "bc", "d".
    for (qsizetype at : cuts)
        if (at > 0 && at < bytes.size())
            c.append(at);
    std::sort(c.begin(), c.end());
    c.erase(std::unique(c.begin(), c.end()), c.end());
    return Add({Kind::Send, bytes, c, {}});
}

ScriptedServer& ScriptedServer::Expect(const QByteArray& bytes) {
    return Add({Kind::Expect, bytes, {}, {}});
}
ScriptedServer& ScriptedServer::ExpectPrefix(const QByteArray& bytes) {
    return Add({Kind::ExpectPrefix, bytes, {}, {}});
}
ScriptedServer& ScriptedServer::Run(std::function<void()> action) {
    return Add({Kind::Run, {}, {}, std::move(action)});
}
ScriptedServer& ScriptedServer::Close() {
    return Add({Kind::Close, {}, {}, {}});
}
ScriptedServer& ScriptedServer::ExpectClose() {
    return Add({Kind::ExpectClose, {}, {}, {}});
}

bool ScriptedServer::Done() const {
    return myIndex >= mySteps.size() && !mySending;
}

bool ScriptedServer::WaitDone(int timeoutMs) {
    // On timeout the message names the 1-based step that was waiting and the client bytes not yet
    // matched.
    const bool finished = WaitUntil([this] { return Done() || !myFailure.isEmpty(); }, timeoutMs);
    if (!finished && myFailure.isEmpty())
        myFailure = QStringLiteral("step %1 not reached its end in time; unmatched client bytes: %2")
                        .arg(myIndex + 1)
                        .arg(Readable(myPending));
    return myFailure.isEmpty() && Done();
}

QString ScriptedServer::Failure() const {
    return myFailure;
}

// For size 4 this gives 1, 2, 3, one cut after every byte but the last; below 2 it is empty.
QList<qsizetype> ScriptedServer::EveryByte(qsizetype size) {
    QList<qsizetype> cuts;
    for (qsizetype i = 1; i < size; ++i)
        cuts.append(i);
    return cuts;
}

// Escapes CR, LF, backslash and bytes outside printable ASCII, then quotes the result: the bytes
// a, CR, 0x01 become "a\r\x01" with quotes around it.
QString ScriptedServer::Readable(const QByteArray& bytes) {
    QString out;
    for (char ch : bytes) {
        const uchar c = uchar(ch);
        if (c == '\r')
            out += QStringLiteral("\\r");
        else if (c == '\n')
            out += QStringLiteral("\\n");
        else if (c == '\\')
            out += QStringLiteral("\\\\");
        else if (c < 0x20 || c > 0x7e)
            out += QStringLiteral("\\x%1").arg(c, 2, 16, QLatin1Char('0'));
        else
            out += QLatin1Char(ch);
    }
    return QLatin1Char('"') + out + QLatin1Char('"');
}

void ScriptedServer::OnNewConnection() {
    while (myServer.hasPendingConnections()) {
        QTcpSocket* socket = myServer.nextPendingConnection();
        socket->setParent(this);
        // Each scripted step goes out at once, not held back by Nagle's delay.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { OnReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { OnDisconnected(socket); });
        myWaiting.append(socket);
    }
    Advance();
}

void ScriptedServer::OnReadyRead(QTcpSocket* socket) {
    // Bytes of a connection not yet in play stay in its buffer until it is.
    if (socket != myCurrent)
        return;
    const QByteArray bytes = socket->readAll();
    myReceived += bytes;
    // After an ExpectPrefix has matched, further bytes on this connection are recorded in
    // myReceived but not checked.
    if (!myIgnoring)
        myPending += bytes;
    Advance();
}

void ScriptedServer::OnDisconnected(QTcpSocket* socket) {
    // Disconnects of connections not yet in play are ignored; NeedConnection reads their state
    // when their turn comes.
    if (socket == myCurrent) {
        myCurrentClosedByClient = true;
        Advance();
    }
}

// Takes the next waiting socket that still exists, reading what it buffered while it waited.
// Returns false when no client has connected, and Advance then waits for OnNewConnection.
bool ScriptedServer::NeedConnection() {
    if (myCurrent)
        return true;
    while (!myWaiting.isEmpty()) {
        QPointer<QTcpSocket> next = myWaiting.takeFirst();
        if (!next)
            continue;
        myCurrent = next;
        myIgnoring = false;
        ++myConnections;
        myPending = next->readAll();
        myReceived += myPending;
        myCurrentClosedByClient = next->state() != QAbstractSocket::ConnectedState;
        return true;
    }
    return false;
}

void ScriptedServer::Advance() {
    // Guards against re-entry: actions and aborts can emit signals that call Advance, and such
    // nested calls return at once while the outer loop carries on.
    if (myAdvancing)
        return;
    myAdvancing = true;
    while (myFailure.isEmpty() && myIndex < mySteps.size() && !mySending) {
        Step& step = mySteps[myIndex];
        if (step.kind == Kind::Run) {
            ++myIndex;
            // The action is copied and the index moved first, since an action that adds steps can
            // grow mySteps and invalidate step.
            std::function<void()> action = step.action;
            action();
            continue;
        }
        if (!NeedConnection())
            break;
        if (step.kind == Kind::Send) {
            if (myCurrentClosedByClient) {
                Fail(QStringLiteral("the client closed the connection before %1 was sent")
                         .arg(Readable(step.bytes)));
                break;
            }
            // mySending holds the loop; if the whole step went out in one piece, WriteNextPiece
            // has already cleared it and the loop goes on to the next step.
            mySending = true;
            myPiece = 0;
            WriteNextPiece();
            continue;
        }
        if (step.kind == Kind::ExpectPrefix) {
            // Only the bytes received so far are compared, so a partial arrival that agrees waits:
            // step "a1 LOGIN" with pending "a1 L" waits, while pending "a2" fails.
            const qsizetype n = std::min(myPending.size(), step.bytes.size());
            if (myPending.left(n) != step.bytes.left(n)) {
                Fail(QStringLiteral("expected bytes beginning with %1 from the client, got %2")
                         .arg(Readable(step.bytes), Readable(myPending)));
                break;
            }
            if (myPending.size() >= step.bytes.size()) {
                // The whole pending buffer is consumed, not just the prefix.
                myPending.clear();
                myIgnoring = true;
                ++myIndex;
                continue;
            }
            if (myCurrentClosedByClient)
                Fail(QStringLiteral("the client closed the connection while %1 was expected; got %2")
                         .arg(Readable(step.bytes), Readable(myPending)));
            break;
        }
        if (step.kind == Kind::Expect) {
            const qsizetype n = std::min(myPending.size(), step.bytes.size());
            if (myPending.left(n) != step.bytes.left(n)) {
                Fail(QStringLiteral("expected %1 from the client, got %2")
                         .arg(Readable(step.bytes), Readable(myPending)));
                break;
            }
            if (myPending.size() >= step.bytes.size()) {
                // Exactly the expected bytes are consumed; anything after them stays for the next
                // step.
                myPending.remove(0, step.bytes.size());
                ++myIndex;
                continue;
            }
            if (myCurrentClosedByClient) {
                Fail(QStringLiteral("the client closed the connection while %1 was expected; got %2")
                         .arg(Readable(step.bytes), Readable(myPending)));
            }
            break;
        }
        if (!myPending.isEmpty()) {
            Fail(QStringLiteral("unexpected bytes from the client: %1").arg(Readable(myPending)));
            break;
        }
        if (step.kind == Kind::Close) {
            // disconnectFromHost lets written bytes go out before closing; clearing myCurrent
            // makes the next step take the next waiting connection.
            myCurrent->disconnectFromHost();
            myCurrent = nullptr;
            ++myIndex;
            continue;
        }
        // ExpectClose
        if (myCurrentClosedByClient || myCurrent->state() == QAbstractSocket::UnconnectedState) {
            myCurrent = nullptr;
            ++myIndex;
            continue;
        }
        break;
    }
    if (myFailure.isEmpty() && Done() && !myPending.isEmpty())
        Fail(
            QStringLiteral("unexpected bytes from the client after the script: %1").arg(Readable(myPending)));
    myAdvancing = false;
}

void ScriptedServer::WriteNextPiece() {
    if (myIndex >= mySteps.size())
        return;
    const Step& step = mySteps[myIndex];
    if (!myCurrent || myCurrent->state() != QAbstractSocket::ConnectedState) {
        mySending = false;
        Fail(QStringLiteral("the connection went away while %1 was sent").arg(Readable(step.bytes)));
        return;
    }
    // Piece bounds come from neighbouring cuts: cuts 1 and 3 on "abcd" give [0,1), [1,3) and
    // [3,4).
    const qsizetype start = myPiece == 0 ? 0 : step.cuts[myPiece - 1];
    const qsizetype end = myPiece < step.cuts.size() ? step.cuts[myPiece] : step.bytes.size();
    myCurrent->write(step.bytes.mid(start, end - start));
    myCurrent->flush();
    ++myPiece;
    if (end >= step.bytes.size()) {
        mySending = false;
        ++myIndex;
        return;
    }
    // A short pause lets the client take each piece in a read of its own.
    QTimer::singleShot(2, this, [this] {
        WriteNextPiece();
        Advance();
    });
}

void ScriptedServer::Fail(const QString& why) {
    // Only the first failure is kept, with the step number current when it happened; aborting
    // makes the client see the connection end.
    if (!myFailure.isEmpty())
        return;
    myFailure = QStringLiteral("step %1: %2").arg(myIndex + 1).arg(why);
    if (myCurrent)
        myCurrent->abort();
}
