#include "imap/engine/IMAPSocket.h"

#include "imap/engine/IMAPModule.h"
#include "platform/SecureSocket.h"

#include <algorithm>
#include <cstring>

using IMAPModule::Guard;

IMAPSocket::IMAPSocket(QObject* parent) : QObject(parent), mySocket(new SecureSocket(this)) {
    myGreetingTimer.setSingleShot(true);
    connect(&myGreetingTimer, &QTimer::timeout, this, &IMAPSocket::OnGreetingTimeout);
    myLogoutTimer.setSingleShot(true);
    connect(&myLogoutTimer, &QTimer::timeout, this, &IMAPSocket::OnLogoutTimeout);
    myCommandTimer.setSingleShot(true);
    connect(&myCommandTimer, &QTimer::timeout, this, &IMAPSocket::CheckCommandDeadline);
    mySilenceTimer.setSingleShot(true);
    connect(&mySilenceTimer, &QTimer::timeout, this, &IMAPSocket::Silence);
    myDeadlineTimer.setSingleShot(true);
    connect(&myDeadlineTimer, &QTimer::timeout, this, &IMAPSocket::DeadlinePassed);
    connect(mySocket, &SecureSocket::Connected, this, &IMAPSocket::SocketConnected);
    connect(mySocket, &SecureSocket::DataAvailable, this, &IMAPSocket::DataAvailable);
    connect(mySocket, &SecureSocket::Error, this, &IMAPSocket::Error);
    connect(mySocket, &SecureSocket::Encrypted, this, &IMAPSocket::Encrypted);
}

IMAPSocket::~IMAPSocket() {
    mySocket->disconnect(this);
    delete mySocket;
}

bool IMAPSocket::IsConnected() const {
    return mySocket->IsConnected();
}
bool IMAPSocket::IsEncrypted() const {
    return mySocket->IsEncrypted();
}
int IMAPSocket::LastErrorCode() const {
    return mySocket->LastErrorCode();
}
int IMAPSocket::ReadThreshold() const {
    return mySocket->ReadThreshold();
}
int IMAPSocket::LogoutTimeout() const {
    return myLogoutTimeoutMs;
}
void IMAPSocket::SetLogoutTimeout(int ms) {
    myLogoutTimeoutMs = std::max(0, ms);
}
int IMAPSocket::CommandTimeout() const {
    return myCommandTimeoutMs;
}
void IMAPSocket::SetCommandTimeout(int ms) {
    myCommandTimeoutMs = std::max(0, ms);
}
void IMAPSocket::SetSilenceTimeout(int ms) {
    mySilenceMs = std::max(0, ms);
}
void IMAPSocket::SetDeadline(int ms) {
    myDeadlineMs = std::max(0, ms);
}
void IMAPSocket::SetGreetingTimeout(int ms) {
    myGreetingTimeoutMs = std::max(0, ms);
}
int IMAPSocket::ConnectionType() const {
    return mySocket->ConnectionType();
}
void IMAPSocket::SetConnectionType(int type) {
    mySocket->SetConnectionType(type);
}
QString IMAPSocket::CertificatePassword() const {
    return mySocket->CertificatePassword();
}
void IMAPSocket::SetCertificatePassword(const QString& password) {
    mySocket->SetCertificatePassword(password);
}
int IMAPSocket::ConnectTimeout() const {
    return mySocket->ConnectTimeout();
}
void IMAPSocket::SetConnectTimeout(int ms) {
    mySocket->SetConnectTimeout(ms);
}
bool IMAPSocket::PeerIsLoopback() const {
    return mySocket->PeerIsLoopback();
}

QString IMAPSocket::Username() const {
    return myUser;
}
void IMAPSocket::SetUsername(const QString& user) {
    myUser = user;
}
QString IMAPSocket::Password() const {
    return myPass;
}
void IMAPSocket::SetPassword(const QString& password) {
    myPass = password;
}
bool IMAPSocket::EncryptPassword() const {
    return myEncrypt;
}
void IMAPSocket::SetEncryptPassword(bool encrypt) {
    myEncrypt = encrypt;
}
QByteArray IMAPSocket::MailboxDelimiter() const {
    return myDelimiter;
}
QByteArray IMAPSocket::MailboxRoot() const {
    return myRoot;
}
QByteArray IMAPSocket::CurrentMailbox() const {
    return myMailbox;
}
qint32 IMAPSocket::MessageCount() const {
    return myCount;
}
qint32 IMAPSocket::RecentCount() const {
    return myRecent;
}
NamespaceInfoPtr IMAPSocket::Namespaces() const {
    return mySpaces;
}
QByteArrayList IMAPSocket::Capabilities() const {
    return myCapabilities;
}

void IMAPSocket::Initialize() {
    Guard("IMAPSocket.Initialize", [&] {
        myResponse.reset();
        mySpaces.reset();
        myCRLF = QByteArrayLiteral("\r\n");
        myLength = 0;
        myTag = 0;
        myReady = false;
        myDisconnect = false;
        myStatus.clear();
        if (myPort == 0)
            myPort = mySecure ? 993 : 143;

        // A response or literal cut off by the last connection must not leak into this one.
        myLiteral.clear();
        DropBuffer();
        myAwaitingLiteral = false;
        myAnswered = true;
        myGreeted = false;
        myUpgradeDue = false;
        myUpgradeRefused = false;
        myContinuationAnswered = false;
        myCapabilitiesKnown = false;
        myCapabilities.clear();
        myCapabilitySet.clear();
        StopTimers();
        myLimitPassed = Limit::None;
        myByeAfterLogout = false;
        myFirstLine.clear();
        ++mySession;
    });
}

void IMAPSocket::StopTimers() {
    myGreetingTimer.stop();
    myLogoutTimer.stop();
    myCommandTimer.stop();
    mySilenceTimer.stop();
    myDeadlineTimer.stop();
}

void IMAPSocket::Connect() {
    Guard("IMAPSocket.Connect", [&] {
        Initialize();
        emit ProgressChange(QStringLiteral("Connecting..."));
        mySocket->SetAddress(myAddress);
        mySocket->SetPort(myPort);
        // The IMAPS port never carries plain text.
        mySocket->SetSecure(mySecure || myPort == 993);
        if (mySilenceMs > 0)
            mySilenceTimer.start(mySilenceMs);
        if (myDeadlineMs > 0)
            myDeadlineTimer.start(myDeadlineMs);
        mySocket->Connect();
    });
}

void IMAPSocket::Disconnect() {
    Guard("IMAPSocket.Disconnect", [&] {
        myDisconnect = true;
        myGreetingTimer.stop();
        myPieces.clear();
        if (mySocket->IsConnected())
            Send("LOGOUT", {});
        else {
            mySocket->Close();
            DropBuffer();
        }
    });
}

void IMAPSocket::DisconnectFromServer() {
    Guard("IMAPSocket.DisconnectFromServer", [&] {
        UpdateStatus("LOGOUT");
        emit ProgressChange(QStringLiteral("Logging Out..."));
        if (!mySocket->IsConnected()) {
            // Nothing is open to log out of (the greeting was refused, say): a LOGOUT written
            // now would only fail, and its caller would wait for an end that never comes.
            CloseConnection();
            const quint64 session = mySession;
            QTimer::singleShot(0, this, [this, session] {
                if (session == mySession)
                    emit Disconnected();
            });
            return;
        }
        Send("LOGOUT", {});
    });
}

bool IMAPSocket::Send(const QByteArray& verb, const QByteArrayList& arguments) {
    return Guard("IMAPSocket.Send", [&] {
        const QByteArray parameters = arguments.join(' ');
        // A line break or NUL would end the command early and let the rest pass for another
        // command: such a line is never written.
        for (const QByteArray* part : {&verb, &parameters}) {
            if (IMAPModule::HoldsLineBreakOrNul(*part)) {
                Notice("IMAPSocket.Send",
                       QStringLiteral("A command line holding CR, LF or NUL was refused: ") +
                           QString::fromLatin1(verb));
                return false;
            }
        }
        myCommand = verb;
        myParameters = parameters;
        ++myTag;
        myAnswered = false;
        // The server owes an answer from now on: it gets the whole silence time for it.
        if (mySilenceMs > 0)
            mySilenceTimer.start(mySilenceMs);
        if (verb == "LOGOUT") {
            // A server that never answers or never closes must not keep the connection open.
            myByeAfterLogout = false;
            myLogoutTimer.start(myLogoutTimeoutMs);
        }
        if (myCommandTimeoutMs > 0) {
            myCommandDeadline.setRemainingTime(myCommandTimeoutMs);
            myCommandTimer.start(myCommandTimeoutMs);
        }
        QByteArray line = QByteArray::number(myTag) + ' ' + verb;
        if (!myParameters.isEmpty())
            line += ' ' + myParameters;
        line += myCRLF;
        return mySocket->Write(line) >= 0;
    });
}

bool IMAPSocket::WriteRaw(const QByteArray& line) {
    return Guard("IMAPSocket.WriteRaw", [&] { return mySocket->Write(line + myCRLF) >= 0; });
}

void IMAPSocket::DataAvailable() {
    // A handler that runs an event loop of its own may bring this notice again: the bytes are
    // then read by the call under way, once the handler has returned.
    if (myReceiving)
        return;
    // Bytes on their way count as an answer, even when no whole response has arrived yet.
    if (mySilenceMs > 0)
        mySilenceTimer.start(mySilenceMs);
    myReceiving = true;
    do
        ReceiveBuffered();
    while (!myUpgradeDue && mySocket->BytesAvailable() > 0);
    myReceiving = false;
    if (myUpgradeDue)
        StartPendingUpgrade();
    else
        mySocket->SetBytesDue(BytesDue());
}

// The least number of bytes the server still has to send for what it owes now: the rest of a
// literal under way, and for a FETCH over a known set the shortest answer for every message
// not yet answered (the one under way aside). The socket then lets more bytes gather before
// it wakes us, and since this is a lower bound the last bytes of an answer are never held.
qint64 IMAPSocket::BytesDue() const {
    if (myAnswered)
        return 0;
    qint64 due = 0;
    if (myAwaitingLiteral && myLength > Buffered())
        due += myLength - Buffered();
    // Parts of a set not sent yet are answered only after this part's reply has been read.
    if ((myCommand == "FETCH" || myCommand == "UID FETCH") && myPieces.isEmpty()) {
        // "* 1 FETCH ()" and its line end; a mailbox holds no more messages than it announced.
        constexpr qint64 ShortestAnswer = 14;
        const quint64 owed = std::min<quint64>(myAskedCount, quint64(std::max(myCount, 0)));
        if (owed > myAnswersTaken + 1)
            due += qint64(owed - myAnswersTaken - 1) * ShortestAnswer;
    }
    return due;
}

void IMAPSocket::ReceiveBuffered() {
    // Everything the socket holds is taken in one read; the buffer is compacted only when most
    // of it has been used, so its bytes are moved a bounded number of times.
    if (myStart > 0 && (myStart == myBuffer.size() || (myStart >= 65536 && myStart >= myBuffer.size() / 2))) {
        myBuffer.remove(0, myStart);
        myScanned -= myStart;
        myStart = 0;
    }
    mySocket->ReadAppend(myBuffer);

    // Each step takes its bytes off the buffer before it builds or hands on anything, so a
    // failure while one response is handled ends that response only and the loop goes on with
    // the bytes already buffered.
    for (;;) {
        // However much is buffered, a command's time limit holds between responses.
        if (!myAnswered && myCommandTimeoutMs > 0 && myCommandDeadline.hasExpired()) {
            CheckCommandDeadline();
            break;
        }
        const qsizetype before = Buffered();
        if (before == 0 || myUpgradeDue)
            break;
        bool failed = true;
        const bool more = Guard("IMAPSocket.DataAvailable", [&] {
            const bool m = ReceiveStep();
            failed = false;
            return m;
        });
        if (failed) {
            myResponse.reset();
            myAwaitingLiteral = false;
            myLength = 0;
            myLiteral.clear();
            if (Buffered() >= before)
                break;
            continue;
        }
        if (!more)
            break;
    }
}

bool IMAPSocket::ReceiveStep() {
    if (myAwaitingLiteral && myLength > 0) {
        // A literal is taken by count, in one piece, once all its bytes are there.
        if (Buffered() < myLength)
            return false;
        myLiteral = TakeBytes(myLength, 0, LargeLiteralBytes);
        myLength = 0;
    }
    QByteArray line;
    if (!TakeLine(line))
        return false;
    if (!myAwaitingLiteral && myGreeted && ReadSearchLine(line))
        return true;

    const IMAPResponseShape::Place from =
        myResponse && myAwaitingLiteral ? myResponse->NextLinePlace() : IMAPResponseShape::Place::Start;
    if (AnnouncesOversizedLiteral(line, from)) {
        Overflow(QStringLiteral("a literal larger than %1 bytes").arg(IMAPAtom::MaxLiteralSize));
        return false;
    }
    if (myResponse && myAwaitingLiteral) {
        myResponse->Add(myLiteral, line);
        myLiteral.clear();
    } else {
        if (!myGreeted)
            myFirstLine = IMAPModule::CutAtCharacter(line, MaxGreetingWords);
        myResponse = std::make_shared<IMAPResponse>(line);
    }

    if (myResponse->Refused()) {
        // Past the tokenizer's limits the stream is out of step: nothing after it can be trusted.
        Overflow(QStringLiteral("a response past the size or nesting limits"));
        return false;
    }
    // Incomplete also covers a zero-length literal, which awaits no bytes but still the rest of
    // its response on the next line.
    myAwaitingLiteral = myResponse->Incomplete();
    if (myAwaitingLiteral) {
        myLength = myResponse->Length();
        return true;
    }

    IMAPResponsePtr complete = std::move(myResponse);
    myResponse.reset();
    myLength = 0;
    HandleResponse(complete);
    return true;
}

namespace {

bool startsSearch(const char* data, qsizetype size) {
    static constexpr char prefix[] = "* SEARCH";
    constexpr qsizetype length = sizeof prefix - 1;
    if (size < length)
        return false;
    for (qsizetype i = 0; i < length; ++i)
        if ((i >= 2 ? (data[i] & ~0x20) : data[i]) != prefix[i])
            return false;
    return size == length || data[length] == ' ';
}

} // namespace

// An untagged SEARCH made of numbers alone is read here, number by number, without building
// its elements: such a line may be as long as the largest literal (a search that finds a few
// hundred thousand messages), and its numbers take less memory than its text. Any other
// SEARCH line goes the usual way, within the usual line length.
bool IMAPSocket::ReadSearchLine(const QByteArray& line) {
    if (!startsSearch(line.constData(), line.size()))
        return false;
    const char* data = line.constData();
    const qsizetype size = line.size();
    for (qsizetype i = 8; i < size; ++i)
        if (data[i] != ' ' && (data[i] < '0' || data[i] > '9'))
            return false;
    // Results nobody asked for (a SEARCH line during a FETCH, say) are passed over unread.
    if (myStatus != "SEARCH" || myAnswered)
        return true;
    if (!KeepUntagged(size + 2))
        return true;
    qsizetype i = 8;
    while (i < size) {
        while (i < size && data[i] == ' ')
            ++i;
        const qsizetype start = i;
        quint64 value = 0;
        while (i < size && data[i] != ' ') {
            if (value <= 0xffffffffULL)
                value = value * 10 + quint64(data[i] - '0');
            ++i;
        }
        if (i == start)
            break;
        if (value > 0 && value <= 0xffffffffULL)
            mySearch.append(quint32(value));
        else
            Notice("IMAPSocket.HandleUntagged",
                   QStringLiteral("A SEARCH result that is no message number was passed over: ") +
                       IMAPModule::Loggable(line.mid(start, i - start)));
    }
    return true;
}

// Takes the next `length` buffered bytes and passes over `skip` more (a line's end). A piece
// of at least `large` bytes keeps the buffer's own bytes rather than a copy beside them; what
// follows it (no more than the piece, so bytes are moved a bounded number of times) moves to a
// new buffer.
QByteArray IMAPSocket::TakeBytes(qsizetype length, qsizetype skip, qsizetype large) {
    const qsizetype end = myStart + length;
    QByteArray taken;
    if (length >= large && myBuffer.size() - end - skip <= length) {
        QByteArray rest = myBuffer.sliced(end + skip);
        myBuffer.truncate(end);
        myBuffer.remove(0, myStart);
        taken = std::move(myBuffer);
        myBuffer = std::move(rest);
        myStart = 0;
    } else {
        taken = myBuffer.sliced(myStart, length);
        myStart = end + skip;
    }
    myScanned = myStart;
    return taken;
}

bool IMAPSocket::TakeLine(QByteArray& line) {
    // A line ends at CR LF; a bare LF is part of the line. The search goes on where the last
    // one stopped, and never looks past the longest line allowed (longer for SEARCH results).
    const char* data = myBuffer.constData();
    const qsizetype limit =
        (startsSearch(data + myStart, std::min<qsizetype>(Buffered(), 9)) ? MaxSearchLineLength
                                                                          : IMAPAtom::MaxLineLength) +
        2;
    const qsizetype end = std::min(myBuffer.size(), myStart + limit);
    qsizetype from = std::max(myScanned, myStart + 1);
    while (from < end) {
        const void* hit = std::memchr(data + from, '\n', size_t(end - from));
        if (!hit)
            break;
        const qsizetype lf = static_cast<const char*>(hit) - data;
        if (data[lf - 1] == '\r') {
            line = TakeBytes(lf - 1 - myStart, 2, LargeLineBytes);
            return true;
        }
        from = lf + 1;
    }
    myScanned = std::max(end, myStart);
    if (Buffered() >= limit) {
        Overflow(QStringLiteral("a line longer than %1 bytes").arg(limit - 2));
        return false;
    }
    return false; // an incomplete line waits for more data
}

// What a command keeps of untagged data (search results, expunged numbers) counts against one
// limit for the whole command, however many lines it came in: past it the server is cut off.
bool IMAPSocket::KeepUntagged(qint64 lineBytes) {
    myKeptBytes += lineBytes;
    if (myKeptBytes <= MaxKeptBytes)
        return true;
    Overflow(QStringLiteral("more than %1 bytes of untagged data for %2")
                 .arg(MaxKeptBytes)
                 .arg(QString::fromLatin1(myCommand.isEmpty() ? myStatus : myCommand)),
             SecureSocket::ProtocolViolation);
    return false;
}

// Closes the connection on our side and forgets whatever was half read from it.
void IMAPSocket::CloseConnection() {
    StopTimers();
    myDisconnect = true;
    mySocket->Close();
    DropBuffer();
    myResponse.reset();
    myAwaitingLiteral = false;
    myLength = 0;
    myLiteral.clear();
}

void IMAPSocket::DropBuffer() {
    myBuffer.clear();
    myStart = 0;
    myScanned = 0;
}

// A line that ends in a literal announcement past the limit: its bytes could not be taken by
// count, and read as lines they could pass for responses. Where a "{n}" is text (the words of
// a status response) it announces nothing.
bool IMAPSocket::AnnouncesOversizedLiteral(const QByteArray& line, IMAPResponseShape::Place from) {
    if (!line.endsWith('}') || !IMAPResponseShape::Announces(IMAPResponseShape::After(line, from)))
        return false;
    qsizetype at = line.size() - 2;
    if (at >= 0 && line.at(at) == '+')
        --at;
    const qsizetype last = at;
    qint64 value = 0;
    qint64 scale = 1;
    bool tooBig = false;
    // Read from the right: leading zeros add nothing, however many there are.
    for (; at >= 0 && line.at(at) >= '0' && line.at(at) <= '9'; --at) {
        if (line.at(at) != '0') {
            if (scale > IMAPAtom::MaxLiteralSize)
                tooBig = true;
            else
                value += (line.at(at) - '0') * scale;
        }
        if (scale <= IMAPAtom::MaxLiteralSize)
            scale *= 10;
    }
    if (at == last || at < 0 || line.at(at) != '{')
        return false;
    return tooBig || value > IMAPAtom::MaxLiteralSize;
}

void IMAPSocket::StartPendingUpgrade() {
    Guard("IMAPSocket.StartTLS", [&] {
        myUpgradeDue = false;
        // Whatever arrived in the clear after the server's yes would otherwise be read as if
        // it had come through TLS.
        const qint64 stray = Buffered() + mySocket->BytesAvailable();
        DropBuffer();
        if (stray > 0) {
            mySocket->Read(mySocket->BytesAvailable());
            Notice("IMAPSocket.StartTLS",
                   QStringLiteral("%1 unencrypted bytes after the STARTTLS reply were dropped").arg(stray));
        }
        mySocket->StartTLS();
    });
}

void IMAPSocket::SocketConnected() {
    // Unless told otherwise, the server has as long to greet as it had to accept.
    myGreetingTimer.start(myGreetingTimeoutMs > 0 ? myGreetingTimeoutMs : mySocket->ConnectTimeout());
}

void IMAPSocket::OnGreetingTimeout() {
    Guard("IMAPSocket.GreetingTimeout", [&] {
        if (!myGreeted && mySocket->IsConnected()) {
            DropBuffer();
            myLimitPassed = Limit::Greeting;
            mySocket->Abort(SecureSocket::CannotConnect,
                            QStringLiteral("no greeting within %1 ms").arg(myGreetingTimer.interval()));
        }
    });
}

void IMAPSocket::Error(int code) {
    Guard("IMAPSocket.Error", [&] {
        StopTimers();
        if (myDisconnect)
            return;
        // "* BYE" and then the close, in answer to LOGOUT, is how many servers say goodbye.
        if (code == SecureSocket::ConnectionLost && myByeAfterLogout && myCommand == "LOGOUT" &&
            myStatus == "LOGOUT") {
            myDisconnect = true;
            emit Disconnected();
            return;
        }
        emit TCPError(code);
    });
}

// LOGOUT had no answer, or the server answered and kept the connection open: it is closed.
void IMAPSocket::OnLogoutTimeout() {
    Guard("IMAPSocket.LogoutTimeout", [&] {
        if (!mySocket->IsConnected() || myCommand != "LOGOUT")
            return;
        Notice("IMAPSocket.LogoutTimeout",
               QStringLiteral("No end of the connection %1 ms after LOGOUT; it was closed")
                   .arg(myLogoutTimeoutMs));
        EndAfterLogout(!myAnswered);
    });
}

// Closes the connection once LOGOUT has been sent; raises Disconnected for the LOGOUT of
// DisconnectFromServer when its reply has not raised it already.
void IMAPSocket::EndAfterLogout(bool raise) {
    const bool fromServerLogout = myStatus == "LOGOUT" && !myDisconnect;
    CloseConnection();
    if (raise && fromServerLogout)
        emit Disconnected();
}

// The command in progress has had longer than its time limit: the connection is closed and
// the failure reported as a server that does not answer (103).
void IMAPSocket::CheckCommandDeadline() {
    Guard("IMAPSocket.CheckCommandDeadline", [&] {
        if (myAnswered || myCommandTimeoutMs <= 0 || !mySocket->IsConnected())
            return;
        if (!myCommandDeadline.hasExpired()) {
            myCommandTimer.start(int(std::max<qint64>(1, myCommandDeadline.remainingTime())));
            return;
        }
        myLimitPassed = Limit::Command;
        Overflow(QStringLiteral("no reply to %1 within %2 ms")
                     .arg(QString::fromLatin1(myCommand))
                     .arg(myCommandTimeoutMs),
                 SecureSocket::CannotConnect);
    });
}

// The server owes an answer and has sent nothing for the silence time. A connection that owes
// nothing (between commands) is not cut: its user decides what comes next.
void IMAPSocket::Silence() {
    Guard("IMAPSocket.Silence", [&] {
        if (!mySocket->IsConnected() && myGreeted)
            return;
        if (myGreeted && myAnswered) {
            mySilenceTimer.start(mySilenceMs);
            return;
        }
        TimeOut(Limit::Silence, QStringLiteral("no answer from the server for %1 ms").arg(mySilenceMs));
    });
}

void IMAPSocket::DeadlinePassed() {
    Guard("IMAPSocket.DeadlinePassed", [&] {
        TimeOut(Limit::Deadline, QStringLiteral("the session took longer than %1 ms").arg(myDeadlineMs));
    });
}

void IMAPSocket::TimeOut(Limit limit, const QString& reason) {
    mySilenceTimer.stop();
    myDeadlineTimer.stop();
    myLimitPassed = limit;
    myPieces.clear();
    Overflow(reason, SecureSocket::CannotConnect);
}

void IMAPSocket::Overflow(const QString& reason, int code) {
    myResponse.reset();
    myAwaitingLiteral = false;
    myLength = 0;
    myLiteral.clear();
    DropBuffer();
    mySocket->Abort(
        code, code == SecureSocket::ProtocolViolation ? QStringLiteral("the server sent ") + reason : reason);
}

void IMAPSocket::Notice(const char* where, const QString& text) {
    IMAPModule::HandleError(UnsupportedFormatException(text), QString::fromLatin1(where));
}
