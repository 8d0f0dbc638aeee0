#include "imap/records/MessageAddress.h"

#include "imap/engine/IMAPErrors.h"
#include "imap/engine/IMAPModule.h"
#include "imap/records/RecordReader.h"

#include <cstring>

using IMAPModule::Guard;
using R = RecordReader;

namespace {

// The texts of the addresses read last. An envelope usually names one person as sender, from
// and reply-to, and a listing names the same few people again and again, so a text equal to a
// recent one shares its bytes (and its decoded name) instead of being copied and decoded again.
// Only equal bytes are shared, and decoding depends on nothing else: the result is the same.
struct LastAddress {
    static constexpr int Names = 8;
    QByteArray rawNames[Names];
    QString names[Names];
    int nextName = 0; // the entry replaced next
    QByteArray mailbox;
    QByteArray host;
};

LastAddress& Last() {
    thread_local LastAddress last;
    return last;
}

bool Same(QByteArrayView a, const QByteArray& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.constData(), size_t(a.size())) == 0;
}

// The element's text, shared with the last one read when the bytes are equal.
QByteArray SharedText(IMAPAtom& atom, QByteArray& last) {
    const QByteArrayView text = atom.View();
    if (text.isEmpty())
        return atom.Text();
    if (!Same(text, last))
        last = atom.Text();
    return last;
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

MessageAddress::~MessageAddress() = default;

void MessageAddress::Parse(const IMAPAtomPtr& element) {
    Guard("MessageAddress.Parse", [&] {
        LastAddress& last = Last();
        const IMAPAtomPtr name = R::Take(element);
        const QByteArrayView rawName = name->View();
        if (rawName.isEmpty()) {
            myName = QString();
        } else {
            int at = 0;
            while (at < LastAddress::Names && !Same(rawName, last.rawNames[at]))
                ++at;
            if (at < LastAddress::Names) {
                myName = last.names[at];
            } else {
                // The decoder reads the bytes in place; they live as long as the element.
                myName = IMAPModule::DecodeHeader(QByteArray::fromRawData(rawName.data(), rawName.size()));
                last.rawNames[last.nextName] = rawName.toByteArray();
                last.names[last.nextName] = myName;
                last.nextName = (last.nextName + 1) % LastAddress::Names;
            }
        }
        element->Skip(); // the source route is not kept
        myMailbox = SharedText(*R::Take(element), last.mailbox);
        myHost = SharedText(*R::Take(element), last.host);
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

QString MessageAddress::Text() const {
    return Guard("MessageAddress.Text", [&] {
        if (IsContainer()) {
            QString text;
            for (const MessageAddressPtr& member : myAddresses) {
                if (!text.isEmpty())
                    text += QStringLiteral(", ");
                text += member->Text();
            }
            return text;
        }
        // Built in one piece: mailbox and host are mostly ASCII, so the guess is close.
        QString text;
        text.reserve(myName.size() + myMailbox.size() + myHost.size() + 6);
        if (!myName.isEmpty()) {
            // The name is shown between quotes as decoded, not escaped; callers that need the
            // address take Mailbox and Host, never this text.
            text += u'"';
            text += myName;
            text += QStringLiteral("\" <");
        }
        AppendUtf8(text, myMailbox);
        text += u'@';
        AppendUtf8(text, myHost);
        if (!myName.isEmpty())
            text += u'>';
        return text;
    });
}
