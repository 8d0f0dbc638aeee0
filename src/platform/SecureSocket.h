#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslError>
#include <QString>
#include <QTimer>

class QSslSocket;

// A TCP client socket with optional TLS, in the role of the framework's secure socket.
//
// Certificates and host names are always verified, against the system's trust store (its roots
// looked up only when a chain needs them) plus any CA certificates added through
// AddTrustedCaFile or named by the SSL_CERT_FILE environment variable (looked at whenever TLS
// starts). An added CA is consulted only when the system's roots do not know the chain's issuer:
// the chain the peer sent must then verify against the added CAs for a TLS server, the host
// name and the current time. Adding a CA widens whom we trust; it never turns verification off.
//
// Error codes (LastErrorCode), passed on unchanged by the IMAP connection:
//
//   code  meaning
//   ----  -------------------------------------------------------------------------------
//      0  no error
//    100  any other socket failure
//    102  the connection was lost or closed by the server
//    103  the server could not be reached: name not found, connection refused, no answer
//         within the connect timeout, or the TLS handshake or certificate check failed; also
//         set by the socket's user through Abort when the server stops answering
//    104  the peer broke the protocol's limits and the connection was closed (set by the
//         socket's user through Abort)
//    106  the socket is not in a state for the operation (write while not connected)
//    107  the port is not between 1 and 65535
//
// The reason behind every code (for a TLS failure, the certificate errors) goes to the
// system log; LastErrorText gives it as well.
class SecureSocket : public QObject {
    Q_OBJECT
public:
    enum Code {
        NoError = 0,
        OtherError = 100,
        ConnectionLost = 102,
        CannotConnect = 103,
        ProtocolViolation = 104,
        InvalidState = 106,
        InvalidPort = 107,
    };

    static constexpr int DefaultConnectTimeoutMs = 30000;

    explicit SecureSocket(QObject* parent = nullptr);
    ~SecureSocket() override;

    QString Address() const { return myAddress; }
    void SetAddress(const QString& address) { myAddress = address; }
    int Port() const { return myPort; }
    void SetPort(int port) { myPort = port; }
    // TLS from the first byte (implicit TLS).
    bool Secure() const { return mySecure; }
    void SetSecure(bool secure) { mySecure = secure; }
    // The kind of TLS connection: 0 (the default) negotiates the best protocol both sides speak;
    // other values are kept for callers that set them and change nothing.
    int ConnectionType() const { return myConnectionType; }
    void SetConnectionType(int type) { myConnectionType = type; }
    // Password of a client certificate; kept, never logged. No client certificate is used.
    QString CertificatePassword() const { return myCertificatePassword; }
    void SetCertificatePassword(const QString& password) { myCertificatePassword = password; }
    // Time allowed for the TCP connect and, with TLS, the handshake.
    int ConnectTimeout() const { return myConnectTimeoutMs; }
    void SetConnectTimeout(int ms) { myConnectTimeoutMs = ms; }

    // Opens a connection to Address and Port; an open connection is closed first, silently.
    // Connected() follows, or Error().
    void Connect();
    // True once the connection is up (and, with implicit TLS, encrypted).
    bool IsConnected() const;
    bool IsEncrypted() const;
    // True when the connected peer is on a loopback address.
    bool PeerIsLoopback() const;
    // Closes at once, dropping unsent and unread bytes; raises no error.
    void Close();
    // Closes at once and reports the given code and reason through Error().
    void Abort(int code, const QString& reason);

    // Upgrades an open plain connection to TLS (STARTTLS); Encrypted() follows, or Error() with 103.
    void StartTLS();

    // Queues bytes for sending; -1 (and error 106) when not connected.
    qint64 Write(const QByteArray& bytes);
    // Received bytes waiting to be read.
    qint64 BytesAvailable() const;
    // Up to max buffered bytes, left in the buffer.
    QByteArray Peek(qint64 max) const;
    // Exactly n bytes, taken from the buffer; empty (nothing taken) when fewer are buffered.
    QByteArray Read(qint64 n);
    // Takes every received byte and appends it to buffer (no intermediate copy); returns the count.
    qint64 ReadAppend(QByteArray& buffer);

    // Read batching. The reader tells how many more bytes it knows are on their way (a lower
    // bound: the rest of a literal, the least the answers still owed can take); until that
    // many have arrived, up to MaxReadBatch, the system is asked not to wake us for each
    // piece the server writes. The bound is never more than the bytes still to come, so the
    // end of an answer is seen as soon as it arrives; should the server send less than it
    // owes, the batch is given up after BatchWaitMs. 0 or 1: report every arrival.
    static constexpr qint64 MaxReadBatch = 64 * 1024;
    static constexpr int BatchWaitMs = 10;
    void SetBytesDue(qint64 bytes);
    // The batch the last SetBytesDue asked for (1: any byte), which the wait may have given up.
    int ReadThreshold() const { return myBatch; }

    int LastErrorCode() const { return myLastError; }
    QString LastErrorText() const { return myLastErrorText; }

    // Trusts the CA certificates in a PEM file for every later connection, in addition to the
    // system's. Returns false (and logs) when the file holds no certificate.
    static bool AddTrustedCaFile(const QString& path);

signals:
    void Connected();
    void Encrypted();
    // Bytes came. Under TLS one notice stands for everything one read of the connection brought
    // (many records); bytes that came before a close are announced before the close's Error.
    void DataAvailable();
    void Error(int code);

private:
    void Fail(int code, const QString& reason);
    void OnSocketError();
    void OnSslErrors(const QList<QSslError>& errors);
    void OnReady();
    void OnTimeout();
    void AnnounceData();
    void SetLowWater(int bytes);
    QString Where() const;

    QSslSocket* mySocket;
    QTimer myTimer;
    QTimer myBatchTimer; // gives up a read batch the server did not fill
    int myLowWater = 1;  // the socket's receive low-water mark
    int myBatch = 1;     // the batch last asked for
    QString myAddress;
    int myPort = 0;
    bool mySecure = false;
    int myConnectTimeoutMs = DefaultConnectTimeoutMs;
    int myConnectionType = 0;
    QString myCertificatePassword;
    bool myReady = false;       // connected (and encrypted with implicit TLS)
    bool myUpgrading = false;   // STARTTLS handshake under way
    bool myFailed = false;      // an error was reported for this connection
    bool myDataPending = false; // decrypted bytes announced, their notice not yet passed on
    int myLastError = NoError;
    QString myLastErrorText;
    QString mySslErrorText;
};
