// The connection's receive loop on a server stream cut at arbitrary points: an in-process
// peer on loopback writes the input in pieces, with the event loop turning in between, so the
// connection sees lines, literals and even CR LF pairs split across reads. Cut points come
// from a hash of the input, so a finding replays exactly. Once logged in, the harness walks a
// check's commands, each started from the event that ended the one before (or its
// ProtocolError): EXAMINE, the listing, the unseen search, body structures, whole messages,
// CLOSE, LOGOUT. Tags are counted from 1 and checked, so the seeds follow that order after
// the login's own (CAPABILITY,) LOGIN, LIST, NAMESPACE.
#include "imap/engine/IMAPSocket.h"
#include "platform/EmailMessage.h"
#include "platform/SystemLog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iterator>

namespace {

QCoreApplication* app = nullptr;
QTcpServer* server = nullptr;

void check(bool condition) {
    if (!condition)
        std::abort();
}

// Turns the event loop until done() or the time is up.
template <typename F> void spin(F done, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void walk(const MessageStructurePtr& part, int depth) {
    check(depth <= MessageStructure::MaxDepth + 1);
    if (!part)
        return;
    (void)part->ContentType();
    (void)part->BodyParameter("charset");
    for (const MessageStructurePtr& child : part->Parts())
        walk(child, depth + 1);
}

quint64 hashOf(const QByteArray& data) {
    quint64 h = 1469598103934665603ULL;
    for (const char c : data)
        h = (h ^ quint8(c)) * 1099511628211ULL;
    return h;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    app = new QCoreApplication(*argc, *argv);
    SystemLog::SetSyslogEnabled(false);
    SystemLog::SetSink([](const QString& line) { check(!line.isEmpty()); });
    server = new QTcpServer();
    check(server->listen(QHostAddress::LocalHost, 0));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray stream(reinterpret_cast<const char*>(data), qsizetype(size));

    IMAPSocket socket;
    socket.SetAddress(QStringLiteral("127.0.0.1"));
    socket.SetPort(server->serverPort());
    socket.SetUsername(QStringLiteral("fuzz"));
    socket.SetPassword(QStringLiteral("secret"));
    socket.SetConnectTimeout(2000);
    bool ended = false;
    QObject::connect(&socket, &IMAPSocket::LoginFailed, [&](const QString&) { ended = true; });
    QObject::connect(&socket, &IMAPSocket::GreetingRefused, [&](const QString&) { ended = true; });
    QObject::connect(&socket, &IMAPSocket::TCPError, [&](int) { ended = true; });
    QObject::connect(&socket, &IMAPSocket::Disconnected, [&] { ended = true; });

    const std::function<void()> steps[] = {
        [&] { socket.SelectMailbox("INBOX", true); },
        [&] { socket.ListMessages(QByteArrayLiteral("1:*"), 2, true); },
        [&] { socket.SearchMailbox("UNSEEN", true); },
        [&] { socket.FetchStructure(QByteArrayLiteral("1:*"), true); },
        [&] { socket.FetchMessages(QByteArrayLiteral("1:*"), true, true); },
        [&] { socket.CloseMailbox(); },
        [&] { socket.DisconnectFromServer(); },
    };
    size_t step = 0;
    auto next = [&] {
        if (step < std::size(steps))
            steps[step++]();
    };
    QObject::connect(&socket, &IMAPSocket::LoggedIn, next);
    QObject::connect(&socket, &IMAPSocket::MailboxSelected, next);
    QObject::connect(&socket, &IMAPSocket::ListingCompleted, next);
    QObject::connect(&socket, &IMAPSocket::SearchSuccessful, next);
    QObject::connect(&socket, &IMAPSocket::FetchCompleted, next);
    QObject::connect(&socket, &IMAPSocket::MailboxClosed, next);
    QObject::connect(&socket, &IMAPSocket::ProtocolError, next);
    QObject::connect(&socket, &IMAPSocket::MessageListed, [](qint32, quint32, qint32, MessageInfoPtr info) {
        check(info != nullptr);
        if (const MessageEnvelopePtr envelope = info->Envelope()) {
            (void)envelope->Subject();
            if (envelope->FromAddress())
                (void)envelope->FromAddress()->Text();
        }
    });
    QObject::connect(&socket, &IMAPSocket::StructureFetched,
                     [](qint32, quint32, MessageStructurePtr structure) { walk(structure, 0); });
    QObject::connect(&socket, &IMAPSocket::MessageFetched,
                     [](qint32, quint32, bool, EmailMessagePtr message) {
                         check(message != nullptr);
                         (void)message->Subject();
                         (void)message->Body();
                     });
    socket.Connect();

    spin([] { return server->hasPendingConnections(); }, 2000);
    QTcpSocket* peer = server->nextPendingConnection();
    check(peer != nullptr);
    peer->setSocketOption(QAbstractSocket::LowDelayOption, 1);

    // Up to 24 cut points, spread by the hash; every piece goes out on its own.
    quint64 h = hashOf(stream);
    QList<qsizetype> cuts;
    const int count = stream.isEmpty() ? 0 : int(h % 25);
    for (int i = 0; i < count; ++i) {
        h ^= h << 13;
        h ^= h >> 7;
        h ^= h << 17;
        cuts.append(qsizetype(h % quint64(stream.size())));
    }
    cuts.append(stream.size());
    std::sort(cuts.begin(), cuts.end());
    qsizetype from = 0;
    for (const qsizetype cut : cuts) {
        if (cut <= from)
            continue;
        peer->write(stream.mid(from, cut - from));
        peer->flush();
        from = cut;
        // Let the connection read this piece (and answer) before the next one arrives.
        for (int i = 0; i < 3 && !ended; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        peer->readAll();
    }
    peer->disconnectFromHost();
    spin([&] { return ended; }, 1000);
    delete peer;
    return 0;
}
