#include "platform/SecureSocket.h"

#include "platform/AddedCaTrust.h"
#include "platform/SystemLog.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>

#include <sys/socket.h>

#include <algorithm>

namespace {

struct TrustStore {
    AddedCaTrust added;
    QString envPath;       // the SSL_CERT_FILE last read
    QDateTime envModified; // and its modification time then
};

TrustStore& trustStore() {
    static TrustStore store;
    return store;
}

void logLine(const QString& text) {
    SystemLog::Write(SystemLog::LongTime() + QStringLiteral(" Quorvane ") + text);
}

// Certificates named by SSL_CERT_FILE are trusted in addition to the system's, as OpenSSL
// itself would; looked at whenever TLS starts so a test or demo can set it at any time. The
// file is read again only when the variable or the file's time changed.
void readEnvironment() {
    TrustStore& store = trustStore();
    const QString path = qEnvironmentVariable("SSL_CERT_FILE");
    if (path.isEmpty())
        return;
    const QDateTime modified = QFileInfo(path).lastModified();
    if (path == store.envPath && modified == store.envModified)
        return;
    store.envPath = path;
    store.envModified = modified;
    // Decoded only when a chain's issuer is unknown to the system's roots.
    if (store.added.AddPemFileWhenNeeded(path) == 0)
        logLine(QStringLiteral("SecureSocket: no CA certificate could be read from ") + path);
}

// The configuration for a TLS start: Qt's default, so the system's roots are looked up only
// when a chain needs them, and peers always verified. Added CAs are not put into it (naming any
// CA makes Qt load the whole system store up front); they are consulted in OnSslErrors.
QSslConfiguration tlsConfiguration() {
    readEnvironment();
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    return config;
}

} // namespace

SecureSocket::SecureSocket(QObject* parent) : QObject(parent), mySocket(new QSslSocket(this)) {
    myTimer.setSingleShot(true);
    connect(&myTimer, &QTimer::timeout, this, &SecureSocket::OnTimeout);
    myBatchTimer.setSingleShot(true);
    connect(&myBatchTimer, &QTimer::timeout, this, [this] { SetLowWater(1); });
    connect(mySocket, &QSslSocket::connected, this, [this] {
        if (!mySecure)
            OnReady();
    });
    connect(mySocket, &QSslSocket::encrypted, this, [this] {
        if (myUpgrading) {
            myUpgrading = false;
            myTimer.stop();
            emit Encrypted();
            // Bytes that came with the end of the handshake raised no notice of their own.
            if (mySocket->bytesAvailable() > 0 && myReady && !myUpgrading)
                emit DataAvailable();
        } else if (mySecure && !myReady) {
            OnReady();
        }
    });
    connect(mySocket, &QSslSocket::readyRead, this, [this] {
        if (!myReady || myUpgrading)
            return;
        if (!mySocket->isEncrypted()) {
            emit DataAvailable();
            return;
        }
        // Under TLS the socket announces every record it decrypts, a few kilobytes each, while
        // it works through what one read brought: the notice waits until it is done, so one
        // turn takes all of them.
        if (myDataPending)
            return;
        myDataPending = true;
        QMetaObject::invokeMethod(this, &SecureSocket::AnnounceData, Qt::QueuedConnection);
    });
    connect(mySocket, &QSslSocket::errorOccurred, this, &SecureSocket::OnSocketError);
    connect(mySocket, &QSslSocket::sslErrors, this, &SecureSocket::OnSslErrors);
}

SecureSocket::~SecureSocket() {
    // Our own teardown must not reach the owner as an error.
    mySocket->disconnect(this);
    mySocket->abort();
}

bool SecureSocket::AddTrustedCaFile(const QString& path) {
    if (trustStore().added.AddPemFile(path) == 0) {
        logLine(QStringLiteral("SecureSocket: no CA certificate could be read from ") + path);
        return false;
    }
    return true;
}

void SecureSocket::Connect() {
    Close();
    myFailed = false;
    myReady = false;
    myUpgrading = false;
    myLastError = NoError;
    myLastErrorText.clear();
    mySslErrorText.clear();

    if (myPort < 1 || myPort > 65535) {
        const int port = myPort;
        QTimer::singleShot(0, this, [this, port] {
            if (myPort == port && !myReady)
                Fail(InvalidPort, QStringLiteral("port %1 is not between 1 and 65535").arg(port));
        });
        return;
    }

    myTimer.start(myConnectTimeoutMs);
    if (mySecure) {
        mySocket->setSslConfiguration(tlsConfiguration());
        mySocket->setPeerVerifyMode(QSslSocket::VerifyPeer);
        mySocket->connectToHostEncrypted(myAddress, quint16(myPort));
    } else {
        mySocket->connectToHost(myAddress, quint16(myPort));
    }
}

bool SecureSocket::IsConnected() const {
    return myReady && mySocket->state() == QAbstractSocket::ConnectedState;
}

bool SecureSocket::IsEncrypted() const {
    return IsConnected() && mySocket->isEncrypted();
}

bool SecureSocket::PeerIsLoopback() const {
    return mySocket->state() == QAbstractSocket::ConnectedState && mySocket->peerAddress().isLoopback();
}

void SecureSocket::Close() {
    myTimer.stop();
    myBatchTimer.stop();
    myDataPending = false;
    myLowWater = 1; // the next connection is a new socket
    myBatch = 1;
    myReady = false;
    myUpgrading = false;
    myFailed = true; // whatever the socket reports while it goes down is ours, not the peer's
    mySocket->abort();
}

void SecureSocket::Abort(int code, const QString& reason) {
    if (myFailed && !myReady)
        return;
    Fail(code, reason);
}

void SecureSocket::StartTLS() {
    if (!IsConnected() || mySocket->isEncrypted()) {
        myLastError = InvalidState;
        myLastErrorText = QStringLiteral("TLS upgrade asked on a connection that is not open and plain");
        logLine(
            QStringLiteral("SecureSocket error %1 at %2: %3").arg(myLastError).arg(Where(), myLastErrorText));
        QTimer::singleShot(0, this, [this] { emit Error(InvalidState); });
        return;
    }
    // The handshake must see every byte the server sends.
    myBatchTimer.stop();
    myBatch = 1;
    SetLowWater(1);
    myUpgrading = true;
    mySslErrorText.clear();
    mySocket->setSslConfiguration(tlsConfiguration());
    mySocket->setPeerVerifyMode(QSslSocket::VerifyPeer);
    myTimer.start(myConnectTimeoutMs);
    mySocket->startClientEncryption();
}

qint64 SecureSocket::Write(const QByteArray& bytes) {
    if (!IsConnected() && !myUpgrading) {
        myLastError = InvalidState;
        myLastErrorText = QStringLiteral("write on a socket that is not connected");
        logLine(
            QStringLiteral("SecureSocket error %1 at %2: %3").arg(myLastError).arg(Where(), myLastErrorText));
        QTimer::singleShot(0, this, [this] { emit Error(InvalidState); });
        return -1;
    }
    return mySocket->write(bytes);
}

qint64 SecureSocket::BytesAvailable() const {
    return mySocket->bytesAvailable();
}

QByteArray SecureSocket::Peek(qint64 max) const {
    return mySocket->peek(max);
}

QByteArray SecureSocket::Read(qint64 n) {
    if (n <= 0 || mySocket->bytesAvailable() < n)
        return {};
    QByteArray out = mySocket->read(n);
    while (out.size() < n) {
        const QByteArray more = mySocket->read(n - out.size());
        if (more.isEmpty())
            break;
        out += more;
    }
    return out;
}

qint64 SecureSocket::ReadAppend(QByteArray& buffer) {
    const qint64 available = mySocket->bytesAvailable();
    if (available <= 0)
        return 0;
    const qsizetype old = buffer.size();
    buffer.resize(old + available); // grows geometrically: appends stay linear overall
    const qint64 got = mySocket->read(buffer.data() + old, available);
    buffer.resize(old + std::max<qint64>(got, 0));
    return std::max<qint64>(got, 0);
}

void SecureSocket::SetBytesDue(qint64 bytes) {
    if (!IsConnected() || myUpgrading)
        return;
    // Under TLS a part of a record the socket has taken may already hold some of those bytes;
    // the system sees only what is still to come, so the largest record is set aside.
    constexpr qint64 LargestTlsRecord = 5 + 16384 + 2048;
    if (mySocket->isEncrypted())
        bytes -= LargestTlsRecord;
    myBatch = int(std::clamp<qint64>(bytes, 1, MaxReadBatch));
    if (myBatch > 1)
        myBatchTimer.start(BatchWaitMs);
    else
        myBatchTimer.stop();
    SetLowWater(myBatch);
}

void SecureSocket::SetLowWater(int bytes) {
    if (bytes == myLowWater)
        return;
    const qintptr fd = mySocket->socketDescriptor();
    if (fd < 0) {
        myLowWater = 1;
        return;
    }
    // A mark near the receive buffer's size would make the system grow the buffer and clamp
    // the receive window to the mark: it stays well inside the buffer the connection has.
    if (bytes > 1) {
        int buffer = 0;
        socklen_t length = sizeof buffer;
        if (::getsockopt(int(fd), SOL_SOCKET, SO_RCVBUF, &buffer, &length) != 0)
            buffer = 0;
        bytes = std::clamp(buffer / 4, 1, bytes);
        if (bytes == myLowWater)
            return;
    }
    if (::setsockopt(int(fd), SOL_SOCKET, SO_RCVLOWAT, &bytes, sizeof bytes) != 0) {
        myLowWater = 1; // without the option every arrival is reported, as before
        return;
    }
    myLowWater = bytes;
}

void SecureSocket::Fail(int code, const QString& reason) {
    myTimer.stop();
    myBatchTimer.stop();
    const bool wasOpen = mySocket->state() != QAbstractSocket::UnconnectedState;
    myFailed = true;
    myReady = false;
    myUpgrading = false;
    myLastError = code;
    myLastErrorText = reason;
    logLine(QStringLiteral("SecureSocket error %1 at %2: %3").arg(code).arg(Where(), reason));
    if (wasOpen)
        mySocket->abort();
    emit Error(code);
}

void SecureSocket::AnnounceData() {
    if (!myDataPending)
        return;
    myDataPending = false;
    if (myReady && !myUpgrading)
        emit DataAvailable();
}

void SecureSocket::OnSocketError() {
    if (myFailed)
        return;
    // Bytes announced before the error are read before it is told.
    AnnounceData();
    if (myFailed)
        return;
    const QAbstractSocket::SocketError e = mySocket->error();
    QString reason = mySocket->errorString();
    int code = OtherError;
    switch (e) {
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        code = CannotConnect;
        if (!mySslErrorText.isEmpty())
            reason = QStringLiteral("TLS handshake failed: ") + mySslErrorText;
        break;
    default:
        if (!myReady || myUpgrading) {
            code = CannotConnect;
            if (myUpgrading && !mySslErrorText.isEmpty())
                reason = QStringLiteral("TLS handshake failed: ") + mySslErrorText;
        } else if (e == QAbstractSocket::RemoteHostClosedError || e == QAbstractSocket::NetworkError ||
                   e == QAbstractSocket::SocketTimeoutError) {
            code = ConnectionLost;
        }
        break;
    }
    // The socket may still hold the peer's last bytes; they stay readable after a close.
    myTimer.stop();
    myBatchTimer.stop();
    myFailed = true;
    myReady = false;
    myUpgrading = false;
    myLastError = code;
    myLastErrorText = reason;
    logLine(QStringLiteral("SecureSocket error %1 at %2: %3").arg(code).arg(Where(), reason));
    emit Error(code);
}

namespace {
// The peer chooses its certificate's names: in a log line they are cut short and cannot break
// the line or pose as more of it.
QString CertificateNames(const QSslCertificate& certificate) {
    QString names = certificate.subjectInfo(QSslCertificate::CommonName).join(QStringLiteral(", "));
    if (names.size() > 64)
        names = names.left(64) + QStringLiteral("...");
    for (QChar& c : names)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line ||
            c.category() == QChar::Separator_Paragraph)
            c = QLatin1Char('?');
    return names;
}
} // namespace

void SecureSocket::OnSslErrors(const QList<QSslError>& errors) {
    QStringList parts;
    for (const QSslError& e : errors) {
        QString part = e.errorString();
        if (!e.certificate().isNull())
            part += QStringLiteral(" (certificate for ") + CertificateNames(e.certificate()) +
                    QStringLiteral(")");
        parts << part;
    }
    mySslErrorText = parts.join(QStringLiteral("; "));
    // A chain from an added CA is unknown to the system's roots; that complaint alone is set
    // aside once the chain the peer sent verifies against the added CAs. Anything else (host
    // name, dates, purpose, a CA nobody added) is not ignored: the handshake fails and
    // OnSocketError reports it.
    AddedCaTrust& added = trustStore().added;
    if (!added.IsEmpty() && AddedCaTrust::OnlyUnknownIssuer(errors) &&
        added.Verifies(mySocket->peerCertificateChain(), mySocket->peerName())) {
        mySocket->ignoreSslErrors(errors);
        mySslErrorText.clear();
    }
}

void SecureSocket::OnReady() {
    myTimer.stop();
    myReady = true;
    emit Connected();
}

void SecureSocket::OnTimeout() {
    Fail(CannotConnect, myUpgrading ? QStringLiteral("no TLS answer within %1 ms").arg(myConnectTimeoutMs)
                                    : QStringLiteral("no answer within %1 ms").arg(myConnectTimeoutMs));
}

QString SecureSocket::Where() const {
    return myAddress + QLatin1Char(':') + QString::number(myPort);
}
