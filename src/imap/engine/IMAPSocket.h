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
#include <QDeadlineTimer>
#include <QList>
#include <QObject>
#include <QSet>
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
// (untagged responses), IMAPSocketMailbox.cpp and IMAPSocketMessage.cpp (the commands).
//
// One command at a time: start the next one from the event that ended the previous one.
// A FETCH the server sends unasked (a flag change, say) raises no per-message event; the
// items of a FETCH are found by name, in whatever order the server sends them.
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
    // The bytes the connection lets gather before it reads again (1: it reads every arrival):
    // while an answer is under way, never more than the least the server still has to send.
    int ReadThreshold() const;
    // Time allowed for the connect (TLS included) and then again for the server's greeting.
    int ConnectTimeout() const;
    void SetConnectTimeout(int ms);
    // Time allowed for the server's greeting once connected; 0 (the default): the connect time.
    int GreetingTimeout() const { return myGreetingTimeoutMs; }
    void SetGreetingTimeout(int ms);
    // Time the server has, once LOGOUT is sent, to answer and close; then the connection is
    // closed from this side (and DisconnectFromServer raises Disconnected). 5000 ms by default.
    int LogoutTimeout() const;
    void SetLogoutTimeout(int ms);
    // Time allowed for each command from its line to its tagged reply, however busy the server
    // keeps the connection meanwhile; a command sent in parts (a long message set) has one limit
    // for all its parts together. Past it the connection is closed with TCPError 103. Checked
    // between responses as well as by a timer. 0 (the default): no limit.
    int CommandTimeout() const;
    void SetCommandTimeout(int ms);
    // The watchdog of a whole session. Silence: how long the server may send nothing while it
    // owes an answer (the greeting or a command's reply). Deadline: how long the connection may
    // last from Connect, whatever the server does. Past either the connection is closed with
    // TCPError 103 and TimedOut() is true until the next Connect. 0 (the default): no limit.
    int SilenceTimeout() const { return mySilenceMs; }
    void SetSilenceTimeout(int ms);
    int Deadline() const { return myDeadlineMs; }
    void SetDeadline(int ms);
    // The time limit that closed the connection, until the next Connect.
    enum class Limit { None, Greeting, Command, Silence, Deadline };
    Limit LimitPassed() const { return myLimitPassed; }
    bool TimedOut() const { return myLimitPassed == Limit::Silence || myLimitPassed == Limit::Deadline; }
    // Settings of the secure socket kept for the preferences window: the kind of TLS connection
    // (0, the default, negotiates the best the server offers) and the password of a client
    // certificate (empty, the default: none is used). Never logged.
    int ConnectionType() const;
    void SetConnectionType(int type);
    QString CertificatePassword() const;
    void SetCertificatePassword(const QString& password);

    // Connects and logs in: LoggedIn, or LoginFailed with the server's words. A server whose
    // first line is not OK or PREAUTH (BYE at its connection limit, NO, another protocol) gets
    // nothing: the connection is closed at once and GreetingRefused carries that line's words.
    // That is a connection that failed, not a refused login: no credentials were sent.
    virtual void Connect();
    // Stops reporting socket errors; sends LOGOUT when connected (the server closes), else closes.
    virtual void Disconnect();
    // LOGOUT as a command of its own: its reply raises Disconnected. On a connection that is
    // not open (closed after a refused greeting, say) nothing is sent: the socket is closed and
    // Disconnected is raised once the caller's handler has returned.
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
    // What the server said it can do, in capitals, from the greeting, the login reply or
    // CAPABILITY; forgotten on every connect and TLS upgrade.
    QByteArrayList Capabilities() const;
    // Whether the server offers a capability ("UIDPLUS", "IDLE", ...); letter case is ignored.
    bool HasCapability(const QByteArray& name) const;

    // Mailbox commands. Each starts one command and returns at once; its result is one event.
    // Paths go out as quoted strings with backslashes and quotes escaped. A command that cannot
    // be written as asked (a path with a line break, say) is not sent: it raises ProtocolError
    // at once, with a text that starts "Not sent:", and logs one line.
    void ListMailboxes(const QByteArray& reference, const QByteArray& pattern);  // ListReceived
    void ListSubscribed(const QByteArray& reference, const QByteArray& pattern); // ListReceived
    // EXAMINE when readOnly, else SELECT; MailboxSelected. A failed one leaves no mailbox
    // selected, as the server then has none selected either.
    void SelectMailbox(const QByteArray& path, bool readOnly);
    void CloseMailbox();    // MailboxClosed
    void ExpungeMessages(); // ExpungeSuccessful
    // UID EXPUNGE of these UIDs only (a server that offers UIDPLUS); a long set goes out in parts.
    void ExpungeMessages(const QList<quint32>& uids);                         // ExpungeSuccessful
    void CheckMailbox();                                                      // CheckSuccessful
    void Noop();                                                              // NoopSuccessful
    void CreateMailbox(const QByteArray& path);                               // MailboxCreated
    void DeleteMailbox(const QByteArray& path);                               // MailboxDeleted
    void RenameMailbox(const QByteArray& oldPath, const QByteArray& newPath); // MailboxRenamed
    void SubscribeMailbox(const QByteArray& path);                            // MailboxSubscribed
    void UnsubscribeMailbox(const QByteArray& path);                          // MailboxUnsubscribed
    void GetMailboxStatus(const QByteArray& path);                            // StatusReceived

    // Message commands on the selected mailbox. uid true: the numbers are UIDs and the UID form
    // of the command is sent; false: message sequence numbers. Every family has a form for one
    // message, an array, a range (first to last; last ToLast means "*") and a set text written by
    // the caller. A set must be a valid IMAP sequence set (digits, ",", ":" and "*", no 0); an
    // empty or malformed set, an unknown listing type or store mode, or flags that are not IMAP
    // atoms are refused before anything is sent, like the mailbox commands above.
    static constexpr qint64 ToLast = -1;
    // An untagged SEARCH of numbers alone may be this long; other lines are held to the
    // tokenizer's line length.
    static constexpr qsizetype MaxSearchLineLength = IMAPAtom::MaxLiteralSize;
    // What one command keeps of untagged data, all its lines together (search results of a
    // SEARCH, expunged numbers of an EXPUNGE), counted in the bytes of the lines that brought it.
    // Such data that the command in progress did not ask for is not kept at all.
    static constexpr qint64 MaxKeptBytes = IMAPAtom::MaxLiteralSize;
    // What the command in progress (or the last one) has kept so far, in those bytes.
    qint64 KeptBytes() const { return myKeptBytes; }

    // Listing types: 0 UID RFC822.SIZE; 1 UID FLAGS INTERNALDATE RFC822.SIZE; 2 the same with
    // ENVELOPE; 3 UID; 4 RFC822.SIZE; 6 INTERNALDATE; 7 ENVELOPE. One MessageListed per message,
    // then ListingCompleted.
    void ListMessages(qint32 listType); // every message, by sequence number
    void ListMessage(quint32 number, qint32 listType, bool uid);
    void ListMessages(const QList<quint32>& numbers, qint32 listType, bool uid);
    void ListMessages(quint32 first, qint64 last, qint32 listType, bool uid);
    void ListMessages(const QByteArray& set, qint32 listType, bool uid);
    // Whole messages (BODY[], or BODY.PEEK[] with peek): MessageFetched each, FetchCompleted.
    void FetchMessage(quint32 number, bool peek, bool uid);
    void FetchMessages(const QList<quint32>& numbers, bool peek, bool uid);
    void FetchMessages(quint32 first, qint64 last, bool peek, bool uid);
    void FetchMessages(const QByteArray& set, bool peek, bool uid);
    // One body section ("1.2", "HEADER", ...): BodyFetched each; an empty section fetches the
    // whole message and raises MessageFetched instead.
    void FetchBody(quint32 number, const QByteArray& section, bool peek, bool uid);
    void FetchBody(const QList<quint32>& numbers, const QByteArray& section, bool peek, bool uid);
    void FetchBody(quint32 first, qint64 last, const QByteArray& section, bool peek, bool uid);
    void FetchBody(const QByteArray& set, const QByteArray& section, bool peek, bool uid);
    // RFC822.HEADER: HeadersFetched each.
    void FetchHeaders(quint32 number, bool uid);
    void FetchHeaders(const QList<quint32>& numbers, bool uid);
    void FetchHeaders(quint32 first, qint64 last, bool uid);
    void FetchHeaders(const QByteArray& set, bool uid);
    // BODY (the body structure): StructureFetched each.
    void FetchStructure(quint32 number, bool uid);
    void FetchStructure(const QList<quint32>& numbers, bool uid);
    void FetchStructure(quint32 first, qint64 last, bool uid);
    void FetchStructure(const QByteArray& set, bool uid);
    // Store modes: 0 replace the flags, 1 add them, 2 remove them. MessageUpdated each,
    // StoreCompleted.
    void StoreFlags(quint32 number, const MessageFlags& flags, qint32 mode, bool uid);
    void StoreFlags(const QList<quint32>& numbers, const MessageFlags& flags, qint32 mode, bool uid);
    void StoreFlags(quint32 first, qint64 last, const MessageFlags& flags, qint32 mode, bool uid);
    void StoreFlags(const QByteArray& set, const MessageFlags& flags, qint32 mode, bool uid);
    // +FLAGS (\Deleted): MessageDeleted each, DeleteCompleted.
    void DeleteMessage(quint32 number, bool uid);
    void DeleteMessages(const QList<quint32>& numbers, bool uid);
    void DeleteMessages(quint32 first, qint64 last, bool uid);
    void DeleteMessages(const QByteArray& set, bool uid);
    // -FLAGS (\Deleted): MessageRestored each, RestoreCompleted.
    void RestoreMessage(quint32 number, bool uid);
    void RestoreMessages(const QList<quint32>& numbers, bool uid);
    void RestoreMessages(quint32 first, qint64 last, bool uid);
    void RestoreMessages(const QByteArray& set, bool uid);
    // COPY to another mailbox: CopySuccessful.
    void CopyMessage(quint32 number, const QByteArray& target, bool uid);
    void CopyMessages(const QList<quint32>& numbers, const QByteArray& target, bool uid);
    void CopyMessages(quint32 first, qint64 last, const QByteArray& target, bool uid);
    void CopyMessages(const QByteArray& set, const QByteArray& target, bool uid);
    // SEARCH with the criteria as written ("UNSEEN"): SearchSuccessful. Criteria holding a line
    // break, or ending in a literal announcement the connection could not follow, are refused.
    void SearchMailbox(const QByteArray& criteria, bool uid);

    // A set longer than this goes out as several commands of the same kind, one after another,
    // each with a part of the set; their per-message events follow in order and one completion
    // event ends them all (a failure ends them early with ProtocolError). Servers refuse much
    // longer command lines.
    static constexpr qsizetype MaxSetLength = 8000;

    // Message sets: "3,7,12", runs of consecutive numbers as ranges ("1:4,9"); "5:*" for last
    // ToLast, else "first:last" as given.
    static QByteArray NumberList(const QList<quint32>& numbers);
    // A set cut at its commas into parts of at most `longest` bytes each.
    static QByteArrayList SplitMessageSet(const QByteArray& set, qsizetype longest = MaxSetLength);
    static QByteArray NumberRange(quint32 first, qint64 last);
    // Whether a text is an IMAP sequence set: numbers from 1 or "*", ranges "a:b", joined by ",".
    static bool IsMessageSet(const QByteArray& set);

signals:
    void LoggedIn();
    void LoginFailed(const QString& text);
    void GreetingRefused(const QString& text);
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
    void ReceiveBuffered();
    void OnLogoutTimeout();
    void EndAfterLogout(bool raise);
    void CheckCommandDeadline();
    void Silence();
    void DeadlinePassed();
    void TimeOut(Limit limit, const QString& reason);
    bool ReceiveStep();
    bool TakeLine(QByteArray& line);
    QByteArray TakeBytes(qsizetype length, qsizetype skip, qsizetype large);
    qint64 BytesDue() const;
    bool ReadSearchLine(const QByteArray& line);
    bool KeepUntagged(qint64 lineBytes);
    qsizetype Buffered() const { return myBuffer.size() - myStart; }
    static constexpr qsizetype LargeLiteralBytes = 1 << 20;
    static constexpr qsizetype LargeLineBytes = 256 * 1024;
    // Of a greeting that is refused, no more than this is told.
    static constexpr qsizetype MaxGreetingWords = 300;
    void CloseConnection();
    void DropBuffer();
    static bool AnnouncesOversizedLiteral(const QByteArray& line, IMAPResponseShape::Place from);
    void StartPendingUpgrade();
    void Error(int code);
    void SocketConnected();
    void OnGreetingTimeout();
    void StopTimers();
    void Overflow(const QString& reason, int code = 104);
    static void Notice(const char* where, const QString& text);

    // Login sequence and command completion (IMAPSocketLogin.cpp).
    void UpdateStatus(const QByteArray& key);
    void HandleResponse(const IMAPResponsePtr& response);
    void HandleTagged(const IMAPResponsePtr& response);
    void ProcessLogin(const IMAPResponsePtr& response);
    void RefuseGreeting(const IMAPResponsePtr& response);
    void LoginStart(const IMAPResponsePtr& greeting);
    void PreauthStart(const IMAPResponsePtr& greeting);
    void ContinueLogin();
    void SendCredentials();
    void AnswerContinuation();
    void Encrypted();

    // Untagged responses (IMAPSocketRouting.cpp).
    void HandleUntagged(const IMAPResponsePtr& response);
    void RouteFetch(const IMAPResponsePtr& response);
    void LearnCapabilities(IMAPAtom& atom, int from);

    // Mailbox commands (IMAPSocketMailbox.cpp).
    bool QuotePath(const char* where, const QByteArray& verb, const QByteArray& path, bool escape,
                   QByteArray& quoted);
    void StartSimple(const char* where, const QByteArray& key, const QString& progress,
                     const QByteArray& verb, const QByteArray& path);
    void Refuse(const char* where, const QByteArray& verb, const QByteArray& parameters,
                const QString& reason);
    bool Failed(const IMAPResponsePtr& response);
    void ProcessList(const IMAPResponsePtr& response);
    void ProcessSelect(const IMAPResponsePtr& response);
    void ProcessClose(const IMAPResponsePtr& response);
    void ProcessExpunge(const IMAPResponsePtr& response);
    void ProcessCheck(const IMAPResponsePtr& response);
    void ProcessNoop(const IMAPResponsePtr& response);
    void ProcessCreate(const IMAPResponsePtr& response);
    void ProcessDelete(const IMAPResponsePtr& response);
    void ProcessRename(const IMAPResponsePtr& response);
    void ProcessSubscribe(const IMAPResponsePtr& response);
    void ProcessUnsubscribe(const IMAPResponsePtr& response);
    void ProcessStatus(const IMAPResponsePtr& response);

    // Message commands (IMAPSocketMessage.cpp).
    bool CheckSet(const char* where, const QByteArray& verb, const QByteArray& set);
    void SendSet(const QByteArray& verb, const QByteArray& set, const QByteArray& rest);
    bool SendNextPiece();
    bool TakeAnswer(quint32 key);
    void PerformList(const QByteArray& set, qint32 listType, bool uid);
    void PerformMessage(const QByteArray& set, bool peek, bool uid);
    void PerformBody(const QByteArray& set, const QByteArray& section, bool peek, bool uid);
    void PerformHeaders(const QByteArray& set, bool uid);
    void PerformStructure(const QByteArray& set, bool uid);
    void PerformStore(const QByteArray& set, const MessageFlags& flags, qint32 mode, bool uid);
    void PerformDelete(const QByteArray& set, bool uid);
    void PerformRestore(const QByteArray& set, bool uid);
    void PerformCopy(const QByteArray& set, const QByteArray& target, bool uid);
    void ProcessListing(const IMAPResponsePtr& response);
    void ProcessFetch(const IMAPResponsePtr& response);
    void ProcessStore(const IMAPResponsePtr& response);
    void ProcessCopy(const IMAPResponsePtr& response);
    void ProcessSearch(const IMAPResponsePtr& response);

    SecureSocket* mySocket;
    QTimer myGreetingTimer;
    QTimer myLogoutTimer;
    QTimer myCommandTimer;
    QDeadlineTimer myCommandDeadline;
    QTimer mySilenceTimer;
    QTimer myDeadlineTimer;
    int mySilenceMs = 0;
    int myDeadlineMs = 0;
    Limit myLimitPassed = Limit::None;
    int myGreetingTimeoutMs = 0;
    int myLogoutTimeoutMs = 5000;
    int myCommandTimeoutMs = 0;
    bool myReceiving = false;      // the receive loop is running (a handler may run an event loop)
    bool myByeAfterLogout = false; // the server said BYE after our LOGOUT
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
    qint64 myKeptBytes = 0; // of untagged data kept for the command in progress
    bool myUID = false;

    // Per connection, beyond the classic fields.
    bool myAwaitingLiteral = false; // the last line announced a literal (zero bytes included)
    bool myAnswered = true;         // the last tagged command has had its reply
    bool myGreeted = false;         // the server has answered at all
    QByteArray myFirstLine;         // the start of the server's first line, until it is handled
    quint64 mySession = 0;          // counts the connects: an event of an earlier one is dropped
    bool myUpgradeDue = false;      // STARTTLS was accepted: switch once the reply is handled
    bool myUpgradeRefused = false;  // the server offered STARTTLS but refused it
    bool myContinuationAnswered = false;
    bool myCapabilitiesKnown = false;
    // The message-set command under way: the parts of its set still to be sent, what follows
    // the set on each line, the numbers it asked for (sorted ranges, "*" as the largest number)
    // and those already answered, so each raises its per-message event once.
    QByteArrayList myPieces;
    QByteArray myPieceRest;
    QList<QPair<quint32, quint32>> myAsked;
    QList<QPair<quint32, quint32>> myDeliveredRuns; // answered in rising order, as runs
    QSet<quint32> myDeliveredOthers;                // answered out of that order
    quint64 myAskedCount = 0;                       // the numbers in myAsked
    quint64 myAnswersTaken = 0;                     // the answers TakeAnswer counted
    QByteArrayList myCapabilities;
    QSet<QByteArray> myCapabilitySet; // the same names, for lookups in constant time

    // Received bytes not yet cut into lines and literals: those from myStart on. Bytes up to
    // myScanned hold no line end of the current line, so a search goes on from there.
    QByteArray myBuffer;
    qsizetype myStart = 0;
    qsizetype myScanned = 0;
};
