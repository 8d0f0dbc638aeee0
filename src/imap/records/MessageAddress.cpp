#include "imap/records/MessageAddress.h"

#include "imap/engine/IMAPErrors.h"
#include "imap/engine/IMAPModule.h"
#include "imap/records/RecordReader.h"

#include <QUtf8StringView>
#include <cstring>
#include <memory>

using IMAPModule::Guard;
using R = RecordReader;

namespace {

bool Same(QByteArrayView a, const QByteArray& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.constData(), size_t(a.size())) == 0;
}

// Texts of the addresses read last. An envelope usually names one person as sender, from and
// reply-to, and a listing names the same few people again and again, so a text equal to a
// recent one shares its bytes (and its decoded name) instead of being copied and decoded again.
// Only equal bytes are shared, and decoding depends on nothing else: the result is the same.
// Only short texts are kept, so the cache stays small whatever the server sends, and the
// connection empties it when a command ends.
struct RecentTexts {
    static constexpr int SizeBits = 9;
    static constexpr int Size = 1 << SizeBits;
    static constexpr qsizetype Longest = 128;
    QByteArray texts[Size];

    // The one entry a text can stand in, chosen by its hash: a lookup compares one entry, and a
    // new text takes the place of the one there.
    static int SlotOf(QByteArrayView text) {
        // The length and the first and last eight bytes tell addresses apart well enough: a
        // text that shares them with another only makes the two take turns.
        const char* at = text.data();
        const qsizetype size = text.size();
        quint64 head = 0;
        quint64 tail = 0;
        if (size >= 8) {
            std::memcpy(&head, at, 8);
            std::memcpy(&tail, at + size - 8, 8);
        } else {
            for (qsizetype i = 0; i < size; ++i)
                head = head << 8 | uchar(at[i]);
        }
        const quint64 mixed = (head * 0x9e3779b97f4a7c15u) ^ ((tail + quint64(size)) * 0xc2b2ae3d27d4eb4fu);
        return int((mixed ^ mixed >> 29) >> (64 - SizeBits));
    }
    void Clear() {
        for (QByteArray& text : texts)
            text = QByteArray();
    }
};

struct RecentAddresses {
    quint64 generation = 0; // raised by every Clear
    RecentTexts rawNames;
    QString names[RecentTexts::Size]; // decoded, by the entries of rawNames
    RecentTexts plainNames;           // names that decode to their own bytes
    RecentTexts mailboxes;
    RecentTexts hosts;

    void Clear() {
        ++generation;
        rawNames.Clear();
        plainNames.Clear();
        for (QString& name : names)
            name = QString();
        mailboxes.Clear();
        hosts.Clear();
    }
};

RecentAddresses& Recent() {
    // On the heap: a few dozen kilobytes, made only for a thread that reads addresses.
    thread_local const std::unique_ptr<RecentAddresses> recent = std::make_unique<RecentAddresses>();
    return *recent;
}

// A text, shared with a recent one when the bytes are equal: an element's or one read out of
// an envelope's own bytes.
QByteArray SharedText(QByteArrayView text, RecentTexts& recent) {
    if (text.isEmpty() || text.size() > RecentTexts::Longest)
        return text.toByteArray();
    QByteArray& kept = recent.texts[RecentTexts::SlotOf(text)];
    if (!Same(text, kept))
        kept = text.toByteArray();
    return kept;
}

QByteArray SharedText(IMAPAtom& atom, RecentTexts& recent) {
    return SharedText(atom.View(), recent);
}

// A personal name decoded, or taken from a recent equal one.
QString DecodedName(QByteArrayView rawName, RecentAddresses* recent) {
    if (rawName.isEmpty())
        return QString();
    // The decoder reads the bytes in place; they live as long as the caller's element or record.
    const QByteArray bytes = QByteArray::fromRawData(rawName.data(), rawName.size());
    if (!recent || rawName.size() > RecentTexts::Longest)
        return IMAPModule::DecodeHeader(bytes);
    const int at = RecentTexts::SlotOf(rawName);
    if (Same(rawName, recent->rawNames.texts[at]))
        return recent->names[at];
    recent->names[at] = IMAPModule::DecodeHeader(bytes);
    recent->rawNames.texts[at] = rawName.toByteArray();
    return recent->names[at];
}

bool isAscii(QByteArrayView bytes) {
    uchar all = 0;
    for (const char c : bytes)
        all |= uchar(c);
    return all < 0x80;
}

// A mailbox or host in UTF-8 as the display text shows it: read as UTF-8, which changes only
// bytes that are not UTF-8 and a leading byte-order mark (dropped). Nearly always the bytes as sent.
QByteArray ShownUtf8(const QByteArray& bytes) {
    if (isAscii(bytes) || (QUtf8StringView(bytes).isValidUtf8() && !bytes.startsWith("\xef\xbb\xbf")))
        return bytes;
    return QString::fromUtf8(bytes).toUtf8();
}

// Mailbox and host are nearly always ASCII, which needs no converted copy.
void AppendUtf8(QString& text, const QByteArray& bytes) {
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            text += QString::fromUtf8(bytes);
            return;
        }
    }
    text += QLatin1StringView(bytes.constData(), bytes.size());
}

} // namespace

MessageAddress::MessageAddress(const IMAPAtomPtr& element, bool single) {
    Guard("MessageAddress.Constructor", [&] {
        if (!element)
            throw NilObjectException(QStringLiteral("no address element"));
        if (element->Count() == 0)
            return; // NIL, an empty list or a plain word: an empty record
        if (single) {
            Parse(element);
            return;
        }
        // The members are read in place; the list element keeps its children. Reading a member
        // takes only that member's own children, so the list is not changed while walked.
        const QList<IMAPAtomPtr>& members = element->Children();
        myAddresses.reserve(members.size());
        for (const IMAPAtomPtr& member : members)
            myAddresses.append(std::make_shared<MessageAddress>(member, true));
    });
}

MessageAddress::MessageAddress(Key, QByteArrayView name, QByteArrayView mailbox, QByteArrayView host,
                               bool recent) {
    RecentAddresses* shared = recent ? &Recent() : nullptr;
    if (IMAPModule::DecodesToItself(name))
        myPlainName = shared ? SharedText(name, shared->plainNames) : name.toByteArray();
    else
        myName = DecodedName(name, shared);
    myMailbox = shared ? SharedText(mailbox, shared->mailboxes) : mailbox.toByteArray();
    myHost = shared ? SharedText(host, shared->hosts) : host.toByteArray();
}

MessageAddress::MessageAddress(Key, QList<MessageAddressPtr> members) : myAddresses(std::move(members)) {}

MessageAddress::~MessageAddress() = default;

quint64 MessageAddress::RecentTextsGeneration() {
    return Recent().generation;
}

void MessageAddress::ForgetRecentTexts() {
    Recent().Clear();
}

void MessageAddress::Parse(const IMAPAtomPtr& element) {
    Guard("MessageAddress.Parse", [&] {
        RecentAddresses& recent = Recent();
        const IMAPAtomPtr name = R::Take(element);
        if (IMAPModule::DecodesToItself(name->View()))
            myPlainName = SharedText(*name, recent.plainNames);
        else
            myName = DecodedName(name->View(), &recent);
        element->Skip(); // the source route is not kept
        myMailbox = SharedText(*R::Take(element), recent.mailboxes);
        myHost = SharedText(*R::Take(element), recent.hosts);
    });
}

QByteArray MessageAddress::EmailAddress() const {
    return Guard("MessageAddress.EmailAddress", [&] {
        for (const MessageAddressPtr& member : myAddresses) {
            const QByteArray address = member->EmailAddress();
            if (!address.isEmpty())
                return address;
        }
        if (myMailbox.isEmpty() || myHost.isEmpty())
            return QByteArray();
        return myMailbox + '@' + myHost;
    });
}

QString MessageAddress::PersonalName() const {
    return myPlainName.isEmpty() ? myName : QString::fromLatin1(myPlainName);
}

bool MessageAddress::IsAscii() const {
    return myName.isEmpty() && isAscii(myMailbox) && isAscii(myHost);
}

QString MessageAddress::Text() const {
    return Guard("MessageAddress.Text", [&] {
        if (IsContainer()) {
            if (myAddresses.size() == 1)
                return myAddresses.first()->Text();
            QString text;
            for (const MessageAddressPtr& member : myAddresses) {
                if (!text.isEmpty())
                    text += QStringLiteral(", ");
                text += member->Text();
            }
            return text;
        }
        if (IsAscii()) {
            // Each byte is its own character: written straight into a text of the right size.
            QString text(AsciiTextSize(), Qt::Uninitialized);
            char16_t* to = reinterpret_cast<char16_t*>(text.data());
            const auto put = [&](QByteArrayView bytes) {
                for (const char c : bytes)
                    *to++ = char16_t(uchar(c));
            };
            if (!myPlainName.isEmpty()) {
                put("\"");
                put(myPlainName);
                put("\" <");
            }
            put(myMailbox);
            put("@");
            put(myHost);
            if (!myPlainName.isEmpty())
                put(">");
            return text;
        }
        const QString name = PersonalName();
        QString text;
        text.reserve(name.size() + myMailbox.size() + myHost.size() + 6);
        if (!name.isEmpty()) {
            // The name is shown between quotes as decoded, not escaped; callers that need the
            // address take Mailbox and Host, never this text.
            text += u'"';
            text += name;
            text += QStringLiteral("\" <");
        }
        AppendUtf8(text, myMailbox);
        text += u'@';
        AppendUtf8(text, myHost);
        if (!name.isEmpty())
            text += u'>';
        return text;
    });
}

qsizetype MessageAddress::AsciiTextSize() const {
    const qsizetype quoted = myPlainName.isEmpty() ? 0 : myPlainName.size() + 5; // "name" <...>
    return quoted + myMailbox.size() + 1 + myHost.size();
}

void MessageAddress::AppendText(QByteArray& to) const {
    Guard("MessageAddress.AppendText", [&] {
        if (IsContainer()) {
            const qsizetype start = to.size();
            for (const MessageAddressPtr& member : myAddresses) {
                if (to.size() > start)
                    to += ", ";
                member->AppendText(to);
            }
            return;
        }
        // The pieces of Text() in UTF-8, each on its own: they are joined by ASCII marks, so
        // nothing of one piece can combine with the next.
        AppendPieces(myPlainName.isEmpty() ? myName.toUtf8() : myPlainName, ShownUtf8(myMailbox),
                     ShownUtf8(myHost), to);
    });
}

void MessageAddress::AppendPieces(QByteArrayView name, QByteArrayView mailbox, QByteArrayView host,
                                  QByteArray& to) {
    const qsizetype from = to.size();
    to.resize(from + (name.isEmpty() ? 0 : name.size() + 5) + mailbox.size() + 1 + host.size());
    char* at = to.data() + from;
    const auto put = [&](QByteArrayView bytes) {
        if (!bytes.isEmpty())
            std::memcpy(at, bytes.data(), size_t(bytes.size()));
        at += bytes.size();
    };
    if (!name.isEmpty()) {
        put("\"");
        put(name);
        put("\" <");
    }
    put(mailbox);
    put("@");
    put(host);
    if (!name.isEmpty())
        put(">");
}

bool MessageAddress::AppendPlainText(QByteArrayView name, QByteArrayView mailbox, QByteArrayView host,
                                     QByteArray& to) {
    // A name that decodes to itself and ASCII mailbox and host are shown as sent.
    if (!IMAPModule::DecodesToItself(name) || !isAscii(mailbox) || !isAscii(host))
        return false;
    AppendPieces(name, mailbox, host, to);
    return true;
}
