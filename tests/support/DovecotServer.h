#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

class QProcess;

// A private Dovecot IMAP server for tests, run in the foreground (as root, mail users as
// nobody) from a temporary folder on free loopback ports, with a test CA and certificates
// made by openssl. One per test program: it takes a few seconds to exit.
//
// The same two ports (plain and implicit TLS) answer on four loopback addresses:
//   Address()           127.0.0.1  certificate for localhost / 127.0.0.1; STARTTLS offered
//   WrongHostAddress()  127.0.0.2  certificate for the host name wrong.example
//   PlainOnlyAddress()  127.0.0.3  no TLS at all: the plain port offers no STARTTLS
//   UntrustedAddress()  127.0.0.4  self-signed certificate, from no CA a client trusts
//   ExpiredAddress()    127.0.0.5  certificate from the test CA for 127.0.0.5, expired yesterday
//   ClientOnlyAddress() 127.0.0.6  certificate from the test CA for 127.0.0.6, for TLS clients only
//                                  (its extended key usage names no server)
// Clients trust the test CA by SSL_CERT_FILE=CaFile() or SecureSocket::AddTrustedCaFile.
// Dir() also holds intermediate.pem, a CA under the test CA, and viaintermediate.pem, a leaf
// for localhost / 127.0.0.1 signed by it (no server serves them: for checking chains).
//
// The user alice with the password secret exists from the start. Mail is seeded by writing
// maildir files straight into the user's folders (Maildir++ layout, hierarchy delimiter ".").
//
// The server is stopped on destruction (SIGTERM, then SIGKILL); it also gets SIGTERM when the
// test program dies, so no server outlives its test. With VANTLER_DOVECOT_LOG set in the
// environment its log is printed when it stops.
class DovecotServer {
public:
    DovecotServer();
    ~DovecotServer();

    // The one server of this test program, started on first use (check IsRunning) and stopped
    // after the last test. Tests in several files share it.
    static DovecotServer& Shared();
    DovecotServer(const DovecotServer&) = delete;
    DovecotServer& operator=(const DovecotServer&) = delete;

    // Prepares the folder and starts the server; returns once it answers. False (see
    // ErrorText) when it could not be started.
    bool Start();
    void Stop();
    bool IsRunning() const;
    QString ErrorText() const { return myError; }
    // What the server has logged so far.
    QString Log() const;

    static QString Address() { return QStringLiteral("127.0.0.1"); }
    static QString WrongHostAddress() { return QStringLiteral("127.0.0.2"); }
    static QString PlainOnlyAddress() { return QStringLiteral("127.0.0.3"); }
    static QString UntrustedAddress() { return QStringLiteral("127.0.0.4"); }
    static QString ExpiredAddress() { return QStringLiteral("127.0.0.5"); }
    static QString ClientOnlyAddress() { return QStringLiteral("127.0.0.6"); }
    quint16 PlainPort() const { return myPlainPort; }
    quint16 TlsPort() const { return myTlsPort; }
    QString CaFile() const;
    QString Dir() const;

    // Adds a user (at once) or changes its password (takes up to two seconds). Neither may hold
    // ':' or a line break; the name no '/' and no leading '.'.
    bool AddUser(const QByteArray& name, const QByteArray& password);

    // Creates a mailbox ("Archive", "Archive.2024"); INBOX always exists.
    bool CreateMailbox(const QByteArray& user, const QByteArray& mailbox);
    // Writes one message into a mailbox. flags are maildir letters in any order: D draft,
    // F flagged, R answered, S seen, T deleted; a message without flags is new (recent).
    // The file's time becomes the internal date. Returns the file's path, "" on failure.
    QString AddMessage(const QByteArray& user, const QByteArray& mailbox, const QByteArray& message,
                       const QByteArray& flags = {}, const QDateTime& internalDate = {});
    // Writes many messages at once, in order, each with its maildir flags (as AddMessage; no
    // internal date): for big mailboxes. False when one could not be written.
    bool AddMessages(const QByteArray& user, const QByteArray& mailbox, const QList<QByteArray>& messages,
                     const QList<QByteArray>& flags);
    // The message files of a mailbox (new and cur), by name: the flags follow ":2,".
    QStringList MessageFiles(const QByteArray& user, const QByteArray& mailbox) const;

    // A small RFC 822 message with CR LF line ends.
    static QByteArray MakeMessage(const QByteArray& from, const QByteArray& subject, const QByteArray& body,
                                  const QByteArray& messageId = {});

    // Runs tagged commands over a plain connection to PlainOnlyAddress as the given user (login
    // first, logout last) and returns everything the server said. For checking the server's
    // state from a test; blocks, so never call it from inside a socket handler.
    QByteArray Transcript(const QByteArray& user, const QByteArray& password,
                          const QList<QByteArray>& commands);

private:
    bool Prepare();
    bool MakeCertificates();
    bool WriteConfig();
    bool WriteUsers();
    bool WriteUser(const QByteArray& name, const QByteArray& password);
    bool Launch();
    bool WaitUntilAnswering();
    QString MaildirOf(const QByteArray& user, const QByteArray& mailbox) const;
    bool RunOpenssl(const QStringList& arguments);

    std::unique_ptr<QTemporaryDir> myDir;
    std::unique_ptr<QProcess> myProcess;
    QList<QPair<QByteArray, QByteArray>> myUsers;
    quint16 myPlainPort = 0;
    quint16 myTlsPort = 0;
    QString myError;
    int mySerial = 0;
};
