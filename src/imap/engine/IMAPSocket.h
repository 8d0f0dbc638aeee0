#pragma once

#include "imap/engine/IMAPResponse.h"
#include "imap/records/MailboxInfo.h"
#include "imap/records/MailboxList.h"
#include "imap/records/MailboxStatus.h"
#include "imap/records/MessageFlags.h"
#include "imap/records/MessageInfo.h"
#include "imap/records/MessageStructure.h"
#include "imap/records/NamespaceInfo.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>

class SecureSocket;
class EmailMessage;
class EmailHeaders;
using EmailMessagePtr = std::shared_ptr<EmailMessage>;
using EmailHeadersPtr = std::shared_ptr<EmailHeaders>;

// One IMAP4rev1 client connection: connect and log in, one command at a time with numbered
// tags, the receive loop that cuts the server's bytes into whole responses, and the events
// through which every result reaches the user.
//
// Security: port 993 always speaks TLS from the first byte; on any other port a server that
// offers STARTTLS is upgraded to TLS before the login. A password never goes out unencrypted,
// except to a server on a loopback address. Certificates and host names are verified
// (see SecureSocket for the trust store).
//
// The implementation is spread by concern: IMAPSocket.cpp (connection, command lines, receive
// loop), IMAPSocketLogin.cpp (login sequence and command completion), IMAPSocketRouting.cpp
// (untagged responses); the mailbox and message commands get files of their own.
class IMAPSocket : public QObject {
    Q_OBJECT
public:
    explicit IMAPSocket(QObject* parent = nullptr);
    ~IMAPSocket() override;

    // The socket's settings, set before Connect. Port 0 becomes 993 with Secure, else 143.
    QString Address() const { return myAddress; }
    void SetAddress(const QString& address) { myAddress = address; }
    int Port() const { return myPort; }
    void SetPort(int port) { myPort = port; }
    bool Secure() const { return mySecure; }
    void SetSecure(bool secure) { mySecure = secure; }
    bool IsConnected() const;
    bool IsEncrypted() const;
    int LastErrorCode() const; // SecureSocket's codes
    // Time allowed for the connect (TLS included) and then again for the server's greeting.
    int ConnectTimeout() const;
    void SetConnectTimeout(int ms);

    virtual void Connect();
    // Stops reporting socket errors; sends LOGOUT when connected (the server closes), else closes.
    virtual void Disconnect();
    // LOGOUT as a command of its own: its reply raises Disconnected.
    virtual void DisconnectFromServer();

    QString Username() const;
    void SetUsername(const QString& user);
    QString Password() const;
    void SetPassword(const QString& password);
    // Log in with AUTHENTICATE PLAIN instead of LOGIN.
    bool EncryptPassword() const;
    void SetEncryptPassword(bool encrypt);
    QByteArray MailboxDelimiter() const;
    QByteArray MailboxRoot() const;
    QByteArray CurrentMailbox() const;
    qint32 MessageCount() const;
    qint32 RecentCount() const;
    NamespaceInfoPtr Namespaces() const;
    // What the server said it can do, in capitals; forgotten on every connect and TLS upgrade.
    QByteArrayList Capabilities() const;

signals:
    void LoggedIn();
    void LoginFailed(const QString& text);
    void StatusReceived(MailboxStatusPtr status);
    void MailboxSelected(MailboxInfoPtr info, bool examine);
    void ListReceived(MailboxListPtr list, bool subscribed);
    void TCPError(int code);
    void ProtocolError(const QByteArray& command, const QByteArray& parameters, const QString& text);
    void HeadersFetched(qint32 number, quint32 uid, EmailHeadersPtr headers);
    void MessageFetched(qint32 number, quint32 uid, bool peek, EmailMessagePtr message);
    void MessageListed(qint32 number, quint32 uid, qint32 listType, MessageInfoPtr info);
    void ProgressChange(const QString& text);
    void MailboxSubscribed(const QByteArray& path);
    void MailboxUnsubscribed(const QByteArray& path);
    void MailboxCreated(const QByteArray& path, bool endsWithDelimiter);
    void MailboxDeleted(const QByteArray& path);
    void StructureFetched(qint32 number, quint32 uid, MessageStructurePtr structure);
    void BodyFetched(qint32 number, quint32 uid, const QByteArray& section, bool peek,
                     const QByteArray& content);
    void StoreCompleted();
    void CopySuccessful(const QByteArray& target);
    void NoopSuccessful();
    void Disconnected();
    void MailboxRenamed(const QByteArray& oldPath, const QByteArray& newPath);
    void ExpungeSuccessful(const QList<qint32>& numbers);
    void CheckSuccessful();
    void MailboxClosed(const QByteArray& path);
    void MessageDeleted(qint32 number, quint32 uid, MessageFlagsPtr flags);
    void MessageRestored(qint32 number, quint32 uid, MessageFlagsPtr flags);
    void SearchSuccessful(const QList<quint32>& numbers, bool uid);
    void FetchCompleted();
    void ListingCompleted(qint32 listType);
    void MessageUpdated(qint32 number, quint32 uid, qint32 mode, MessageFlagsPtr flags);
    void RestoreCompleted();
    void DeleteCompleted();

protected:
    // Whether the server counts as on this computer, where a plain login is allowed.
    virtual bool PeerIsLoopback() const;

private:
    // Connection, command lines, receive loop (IMAPSocket.cpp).
    void Initialize();
    bool Send(const QByteArray& verb, const QByteArrayList& arguments);
    bool WriteRaw(const QByteArray& line);
    void DataAvailable();
    bool ReceiveStep();
    bool TakeLine(QByteArray& line);
    static bool AnnouncesOversizedLiteral(const QByteArray& line);
    void StartPendingUpgrade();
    void Error(int code);
    void SocketConnected();
    void GreetingTimeout();
    void Overflow(const QString& reason);
    static void Notice(const char* where, const QString& text);

    // Login sequence and command completion (IMAPSocketLogin.cpp).
    void UpdateStatus(const QByteArray& key);
    void HandleResponse(const IMAPResponsePtr& response);
    void HandleTagged(const IMAPResponsePtr& response);
    void ProcessLogin(const IMAPResponsePtr& response);
    void LoginStart(const IMAPResponsePtr& greeting);
    void PreauthStart(const IMAPResponsePtr& greeting);
    void ContinueLogin();
    void SendCredentials();
    void AnswerContinuation();
    void Encrypted();

    // Untagged responses (IMAPSocketRouting.cpp).
    void HandleUntagged(const IMAPResponsePtr& response);
    void LearnCapabilities(IMAPAtom& atom, int from);
    bool HasCapability(const QByteArray& name) const;

    SecureSocket* mySocket;
    QTimer myGreetingTimer;
    QString myAddress;
    int myPort = 0;
    bool mySecure = false;

    QByteArray myCRLF;
    QString myUser;
    QString myPass;
    IMAPResponsePtr myResponse;
    QByteArray myCommand;
    QByteArray myMailbox;
    qint32 myLength = 0;
    bool myReady = false;
    QByteArray myDelimiter;
    MailboxInfoPtr myInfo;
    QByteArray myStatus;
    QByteArray myRoot;
    MailboxListPtr myList;
    bool myEncrypt = false;
    qint32 myCount = 0;
    qint32 myRecent = 0;
    QByteArray myPath;
    QList<qint32> myDeleted;
    QByteArray myLiteral;
    QByteArray myName;
    bool myPeek = false;
    QByteArray mySection;
    qint32 myType = 0;
    qint32 myTag = 0;
    QByteArray myParameters;
    bool myDisconnect = false;
    NamespaceInfoPtr mySpaces;
    MailboxStatusPtr myMailboxStatus;
    QList<quint32> mySearch;
    bool myUID = false;

    // Per connection, beyond the classic fields.
    bool myAwaitingLiteral = false; // the last line announced a literal (zero bytes included)
    bool myAnswered = true;         // the last tagged command has had its reply
    bool myGreeted = false;         // the server has answered at all
    bool myUpgradeDue = false;      // STARTTLS was accepted: switch once the reply is handled
    bool myUpgradeRefused = false;  // the server offered STARTTLS but refused it
    bool myContinuationAnswered = false;
    bool myCapabilitiesKnown = false;
    QByteArrayList myCapabilities;
};
