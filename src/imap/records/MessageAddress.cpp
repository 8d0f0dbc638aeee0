#include "imap/records/MessageAddress.h"

#include "imap/engine/IMAPErrors.h"
#include "imap/engine/IMAPModule.h"
#include "imap/records/RecordReader.h"

using IMAPModule::Guard;
using R = RecordReader;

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
        // The members are read in place; the list element keeps its children.
        const QList<IMAPAtomPtr> members = element->Children();
        for (const IMAPAtomPtr& member : members)
            myAddresses.append(std::make_shared<MessageAddress>(member, true));
    });
}

MessageAddress::~MessageAddress() = default;

void MessageAddress::Parse(const IMAPAtomPtr& element) {
    Guard("MessageAddress.Parse", [&] {
        const QByteArray name = R::TextOf(R::Take(element));
        myName = name.isEmpty() ? QString() : IMAPModule::DecodeHeader(name);
        element->Skip(); // the source route is not kept
        myMailbox = R::TextOf(R::Take(element));
        myHost = R::TextOf(R::Take(element));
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
        const QString address = QString::fromUtf8(myMailbox) + u'@' + QString::fromUtf8(myHost);
        if (myName.isEmpty())
            return address;
        // The name is shown between quotes as decoded, not escaped; callers that need the
        // address take Mailbox and Host, never this text.
        return u'"' + myName + QStringLiteral("\" <") + address + u'>';
    });
}
