#include "MailboxLister.h"

#include "imap/records/MailboxName.h"
#include "imap/records/MessageAddress.h"
#include "imap/records/MessageEnvelope.h"
#include "imap/records/MessageFlags.h"
#include "platform/SecureSocket.h"

#include <QUtf8StringView>
#include <algorithm>
#include <charconv>
#include <cstring>
#include <type_traits>

namespace {

// Whether every character is printable ASCII (0x20 to 0x7e). The test runs over the whole text
// without stopping early, which the compiler turns into a few wide steps.
template <typename Char> bool printable(const Char* text, qsizetype size) {
    using Unit = std::make_unsigned_t<Char>;
    Unit outside = 0;
    for (qsizetype i = 0; i < size; ++i)
        outside |= Unit(text[i] - 0x20) >= 0x5f ? 1 : 0;
    return outside == 0;
}

} // namespace

MailboxLister::MailboxLister(const Options& options, FILE* out, FILE* err)
    : myOptions(options), myOut(out), myErr(err) {
    connect(&mySocket, &IMAPSocket::LoggedIn, this, &MailboxLister::LoggedIn);
    connect(&mySocket, &IMAPSocket::ListReceived, this, &MailboxLister::ListReceived);
    connect(&mySocket, &IMAPSocket::MailboxSelected, this, &MailboxLister::MailboxSelected);
    connect(&mySocket, &IMAPSocket::SearchSuccessful, this, &MailboxLister::SearchSuccessful);
    connect(&mySocket, &IMAPSocket::MessageListed, this, &MailboxLister::MessageListed);
    connect(&mySocket, &IMAPSocket::ListingCompleted, this, &MailboxLister::ListingCompleted);
    connect(&mySocket, &IMAPSocket::MailboxClosed, this, &MailboxLister::MailboxClosed);
    connect(&mySocket, &IMAPSocket::Disconnected, this, &MailboxLister::Disconnected);
    connect(&mySocket, &IMAPSocket::LoginFailed, this,
            [this](const QString& text) { Fail(QStringLiteral("LoginFailed"), text); });
    connect(&mySocket, &IMAPSocket::GreetingRefused, this,
            [this](const QString& text) { Fail(QStringLiteral("GreetingRefused"), text); });
    connect(&mySocket, &IMAPSocket::ProtocolError, this,
            [this](const QByteArray& command, const QByteArray& parameters, const QString& text) {
                Fail(QStringLiteral("ProtocolError"),
                     QString::fromUtf8(command + ' ' + parameters) + QStringLiteral(": ") + text);
            });
    connect(&mySocket, &IMAPSocket::TCPError, this, [this](int code) {
        const QString limit = LimitText(mySocket.LimitPassed());
        if (limit.isEmpty())
            Fail(QStringLiteral("TCPError"), SocketErrorText(code));
        else
            Fail(QStringLiteral("Timeout"), limit);
    });
}

void MailboxLister::Start() {
    mySocket.SetAddress(myOptions.host);
    mySocket.SetPort(myOptions.port);
    mySocket.SetUsername(myOptions.user);
    mySocket.SetPassword(myOptions.password);
    // A server that stops answering must not keep the tool waiting for ever, and one that keeps
    // sending without ever finishing a command (one row a minute, or a flood of lines) neither.
    mySocket.SetSilenceTimeout(SilenceMs());
    mySocket.SetGreetingTimeout(GreetingMs());
    mySocket.SetCommandTimeout(CommandLimitMs());
    mySocket.SetDeadline(DeadlineMs);
    mySocket.Connect();
}

// The greeting and command limits never cut a wait short of the silence given: past a long
// silence they stand a little beyond it, so a silent server meets the silence first.
int MailboxLister::SilenceMs() const {
    return myOptions.silenceSeconds * 1000;
}
int MailboxLister::GreetingMs() const {
    return std::max(SecureSocket::DefaultConnectTimeoutMs, SilenceMs() + LimitSlackMs);
}
int MailboxLister::CommandLimitMs() const {
    return std::max(CommandMs, SilenceMs() + LimitSlackMs);
}

QString MailboxLister::LimitText(IMAPSocket::Limit limit) const {
    switch (limit) {
    case IMAPSocket::Limit::Silence:
        return QStringLiteral("no answer from the server for %1 s or more").arg(myOptions.silenceSeconds);
    case IMAPSocket::Limit::Deadline:
        return QStringLiteral("the session took longer than %1 s").arg(DeadlineMs / 1000);
    case IMAPSocket::Limit::Command:
        return QStringLiteral("a command took longer than %1 s").arg(CommandLimitMs() / 1000);
    case IMAPSocket::Limit::Greeting:
        return QStringLiteral("no greeting within %1 s").arg(GreetingMs() / 1000);
    case IMAPSocket::Limit::None:
        break;
    }
    return QString();
}

QByteArray MailboxLister::Field(const QString& text) {
    // C0 and C1 controls, DEL and the Unicode line and paragraph separators.
    auto breaks = [](char16_t u) {
        return u < 0x20 || (u >= 0x7f && u < 0xa0) || u == 0x2028 || u == 0x2029;
    };
    const QChar* data = text.constData();
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size && !breaks(data[i].unicode()))
        ++i;
    if (i == size)
        return text.toUtf8();
    QString clean = text;
    for (QChar& c : clean)
        if (breaks(c.unicode()))
            c = u' ';
    return clean.toUtf8();
}

QByteArray MailboxLister::Field(const QByteArray& bytes) {
    QByteArray clean = bytes;
    CleanField(clean, 0);
    return clean;
}

QString MailboxLister::SocketErrorText(int code) {
    QString meaning;
    switch (code) {
    case SecureSocket::ConnectionLost:
        meaning = QStringLiteral("the connection was lost or closed by the server");
        break;
    case SecureSocket::CannotConnect:
        meaning = QStringLiteral(
            "the server could not be reached or did not answer in time, or TLS or its certificate failed");
        break;
    case SecureSocket::ProtocolViolation:
        meaning = QStringLiteral("the server broke the protocol's limits");
        break;
    case SecureSocket::InvalidPort:
        meaning = QStringLiteral("the port is not between 1 and 65535");
        break;
    default:
        meaning = QStringLiteral("socket error");
        break;
    }
    return QStringLiteral("%1 (%2)").arg(code).arg(meaning);
}

void MailboxLister::LoggedIn() {
    mySocket.ListMailboxes(QByteArray(), QByteArrayLiteral("*"));
}

void MailboxLister::ListReceived(MailboxListPtr list, bool) {
    // The path as typed, in modified UTF-7 as servers list it, or as given (already encoded);
    // INBOX in any letter case, as servers treat it.
    QByteArray path = MailboxName::Encode(myOptions.mailbox);
    if (path.toUpper() == "INBOX")
        path = QByteArrayLiteral("INBOX");
    else if (list && !list->HasMailbox(path))
        path = myOptions.mailbox.toUtf8();
    if (!list || !list->HasMailbox(path)) {
        Fail(QStringLiteral("MailboxNotFound"),
             QStringLiteral("the server lists no mailbox ") + myOptions.mailbox);
        return;
    }
    myPath = path;
    mySocket.SelectMailbox(myPath, true);
}

void MailboxLister::MailboxSelected(MailboxInfoPtr info, bool) {
    if (info && info->MessageCount() == 0)
        mySocket.CloseMailbox();
    else if (myOptions.unseen)
        mySocket.SearchMailbox(QByteArrayLiteral("UNSEEN"), true);
    else
        mySocket.ListMessages(QByteArrayLiteral("1:*"), ListingType, true);
}

void MailboxLister::SearchSuccessful(const QList<quint32>& numbers, bool uid) {
    if (numbers.isEmpty())
        mySocket.CloseMailbox();
    else
        mySocket.ListMessages(numbers, ListingType, uid);
}

char* MailboxLister::Grow(QByteArray& line, qsizetype size) {
    const qsizetype at = line.size();
    line.resize(at + size); // the line keeps its capacity from message to message
    return line.data() + at;
}

void MailboxLister::AppendField(QByteArray& line, const QByteArray& bytes, char end) {
    // Printable ASCII, by far the most common, goes in as it is.
    const qsizetype size = bytes.size();
    if (printable(bytes.constData(), size)) {
        char* at = Grow(line, size + 1);
        if (size > 0)
            std::memcpy(at, bytes.constData(), size_t(size));
        at[size] = end;
        return;
    }
    const qsizetype from = line.size();
    line += bytes;
    EndField(line, from, end);
}

void MailboxLister::EndField(QByteArray& line, qsizetype from, char end) {
    CleanField(line, from);
    *Grow(line, 1) = end;
}

void MailboxLister::CleanField(QByteArray& line, qsizetype from) {
    char* const start = line.data() + from;
    char* const end = start + (line.size() - from);
    // Printable ASCII, by far the most common, needs nothing.
    if (printable(start, end - start))
        return;
    const QByteArrayView field(start, end - start);
    if (!QUtf8StringView(field).isValidUtf8() || field.startsWith("\xef\xbb\xbf")) {
        // Read as text, as any field not in UTF-8 is (which also drops a leading byte-order mark).
        const QString text = QString::fromUtf8(field);
        line.resize(from);
        line += Field(text);
        return;
    }
    // UTF-8 reads as text and back unchanged, so the characters Field replaces are replaced
    // in place: C0 controls and DEL, C1 controls (C2 80 to C2 9F) and the line and paragraph
    // separators (E2 80 A8 and E2 80 A9), each by one blank.
    char* out = start;
    for (const char* in = start; in != end;) {
        const uchar c = uchar(*in);
        if (c < 0x20 || c == 0x7f) {
            *out++ = ' ';
            in += 1;
        } else if (c == 0xc2 && uchar(in[1]) < 0xa0) {
            *out++ = ' ';
            in += 2;
        } else if (c == 0xe2 && uchar(in[1]) == 0x80 && (uchar(in[2]) == 0xa8 || uchar(in[2]) == 0xa9)) {
            *out++ = ' ';
            in += 3;
        } else {
            *out++ = *in++;
        }
    }
    line.resize(from + (out - start));
}

void MailboxLister::AppendField(QByteArray& line, const QString& text, char end) {
    // Printable ASCII, by far the most common, is its own UTF-8: written straight into the line.
    const qsizetype size = text.size();
    const char16_t* in = reinterpret_cast<const char16_t*>(text.utf16());
    if (!printable(in, size)) {
        line += Field(text);
        line += end;
        return;
    }
    char* out = Grow(line, size + 1);
    for (qsizetype i = 0; i < size; ++i)
        out[i] = char(in[i]);
    out[size] = end;
}

void MailboxLister::AppendNumber(QByteArray& line, qint64 number, char end) {
    char digits[24];
    char* last = std::to_chars(digits, digits + sizeof digits - 1, number).ptr;
    *last++ = end;
    std::memcpy(Grow(line, last - digits), digits, size_t(last - digits));
}

void MailboxLister::MessageListed(qint32, quint32 uid, qint32, MessageInfoPtr info) {
    if (!info)
        return;
    ++myListed;
    const MessageFlagsPtr flags = info->Flags();
    const MessageEnvelopePtr envelope = info->Envelope();
    QByteArray& line = myLine;
    line.resize(0); // keeps the capacity
    AppendNumber(line, uid, '\t');
    const qsizetype flagsAt = line.size();
    if (flags)
        flags->AppendText(line);
    EndField(line, flagsAt, '\t');
    // Sizes are whole numbers the record holds within 2^53, so they convert exactly.
    AppendNumber(line, qint64(info->Size()), '\t');
    AppendField(line, info->InternalDate(), '\t');
    const qsizetype fromAt = line.size();
    if (envelope)
        envelope->AppendFromText(line);
    EndField(line, fromAt, '\t');
    // A subject that reads as its own bytes is written from them, without a decoded copy.
    if (const std::optional<QByteArrayView> plain = envelope ? envelope->PlainSubject() : std::nullopt;
        plain && plain->size() <= PieceChars && printable(plain->data(), plain->size())) {
        char* at = Grow(line, plain->size() + 1);
        if (!plain->isEmpty())
            std::memcpy(at, plain->data(), size_t(plain->size()));
        at[plain->size()] = '\n';
        std::fwrite(line.constData(), 1, size_t(line.size()), myOut);
        return;
    }
    WriteLastField(line, envelope ? envelope->Subject() : QString());
}

void MailboxLister::WriteLastField(QByteArray& line, const QString& text) {
    if (text.size() <= PieceChars) {
        AppendField(line, text, '\n');
        std::fwrite(line.constData(), 1, size_t(line.size()), myOut);
        return;
    }
    std::fwrite(line.constData(), 1, size_t(line.size()), myOut);
    for (qsizetype at = 0; at < text.size();) {
        qsizetype size = std::min(PieceChars, text.size() - at);
        // A surrogate pair stays in one piece.
        if (at + size < text.size() && text.at(at + size - 1).isHighSurrogate())
            --size;
        line.resize(0);
        AppendField(line, QStringView(text).sliced(at, size).toString(), '\n');
        // Only the last piece ends the line.
        at += size;
        std::fwrite(line.constData(), 1, size_t(line.size() - (at < text.size() ? 1 : 0)), myOut);
    }
    line.resize(0);
    line.squeeze(); // a huge line is not kept for the next message
}

void MailboxLister::ListingCompleted(qint32) {
    mySocket.CloseMailbox();
}

void MailboxLister::MailboxClosed(const QByteArray&) {
    mySocket.DisconnectFromServer();
}

void MailboxLister::Disconnected() {
    if (myDone)
        return;
    myDone = true;
    std::fprintf(myOut, "%lld messages listed in %s\n", static_cast<long long>(myListed),
                 Field(MailboxName::Shown(myPath)).constData());
    std::fflush(myOut);
    emit Finished(0);
}

void MailboxLister::Fail(const QString& event, const QString& text) {
    if (myDone)
        return;
    myDone = true;
    std::fflush(myOut);
    std::fprintf(myErr, "imap-list: %s: %s\n", qPrintable(event), Field(text).constData());
    mySocket.Disconnect();
    emit Finished(1);
}
