#include "imap/records/MessageEnvelope.h"

#include "imap/engine/IMAPErrors.h"
#include "imap/engine/IMAPModule.h"
#include "imap/records/RecordReader.h"

#include <cstring>

using IMAPModule::Guard;
using R = RecordReader;

namespace {

// What an address record logs when it is made without its element.
void LogMissingAddress() {
    Guard("MessageAddress.Constructor",
          [] { throw NilObjectException(QStringLiteral("no address element")); });
}

} // namespace

MessageEnvelope::MessageEnvelope(const IMAPAtomPtr& envelope)
    : myGeneration(MessageAddress::RecentTextsGeneration()) {
    // The walk notes where each text stands in the response and keeps the elements it took
    // alive; the texts are copied into one array of this record's own at the end.
    QVarLengthArray<IMAPAtomPtr, 16> held;
    Notes notes;
    const auto note = [&](QByteArrayView text) { return notes.Note(text); };
    // A text of an element held alive by the caller: a large literal is shared, not copied.
    const auto partOf = [&](const IMAPAtomPtr& atom) {
        return atom->kind() == IMAPAtom::Kind::Literal ? notes.NoteLiteral(atom->Text()) : note(atom->View());
    };
    const auto textOf = [&](const IMAPAtomPtr& atom) {
        held.append(atom);
        return partOf(atom);
    };
    // One address of a list, read as an address record reads it: name, route (passed over),
    // mailbox, host. A member short of its parts logs what is missing and keeps what was there.
    const auto member = [&](const IMAPAtomPtr& element) {
        Member m;
        if (!element) {
            LogMissingAddress();
        } else if (element->Count() >= 4 && element->Children()[0] && element->Children()[2] &&
                   element->Children()[3]) {
            const QList<IMAPAtomPtr>& parts = element->Children();
            m.name = partOf(parts[0]);
            m.mailbox = partOf(parts[2]);
            m.host = partOf(parts[3]);
        } else if (element->Count() > 0) {
            Guard("MessageAddress.Parse", [&] {
                m.name = textOf(R::Take(element));
                element->Skip();
                m.mailbox = textOf(R::Take(element));
                m.host = textOf(R::Take(element));
            });
        }
        myMembers.append(m);
    };
    // A missing address element is logged as an address record logs it, and the field stays
    // empty; reading goes on with the next field.
    const auto address = [&](AddressField& field) {
        const IMAPAtomPtr element = envelope->Pop();
        if (!element || element->Count() == 0) {
            if (!element)
                LogMissingAddress();
            field.state = AddressField::State::Empty;
            return;
        }
        held.append(element);
        field.state = AddressField::State::List;
        field.first = qint32(myMembers.size());
        for (const IMAPAtomPtr& m : std::as_const(element->Children()))
            member(m);
        field.count = qint32(myMembers.size()) - field.first;
    };
    Guard("MessageEnvelope.Constructor", [&] {
        if (!envelope)
            throw NilObjectException(QStringLiteral("no envelope element"));
        myDate = textOf(R::Take(envelope));
        mySubjectBytes = textOf(R::Take(envelope));
        address(myFrom);
        address(mySender);
        address(myReplyTo);
        address(myTo);
        address(myCC);
        address(myBCC);
        myReplyID = textOf(R::Take(envelope));
        myMessageID = textOf(R::Take(envelope));
    });
    Keep(notes);
}

MessageEnvelope::MessageEnvelope(FlatKey, const FetchTokens& tokens, qint32 at, bool& usual)
    : myGeneration(MessageAddress::RecentTextsGeneration()) {
    usual = false;
    if (!tokens.IsList(at))
        return;
    Notes notes;
    if (tokens.Next(at) - at > DirectTokens) {
        // Every text of the envelope, the few passed over (routes) included: the bytes needed.
        qsizetype bound = 0;
        for (qint32 i = at + 1; i < tokens.Next(at); ++i) {
            const FetchTokens::Kind kind = tokens.KindOf(i);
            if (kind != FetchTokens::Kind::List && kind != FetchTokens::Kind::Nil) {
                const qsizetype size = tokens.View(i).size();
                if (kind != FetchTokens::Kind::Literal || size < SharedLiteralSize)
                    bound += size;
            }
        }
        notes.Direct(bound);
    }
    const auto note = [&](qint32 token) {
        return tokens.KindOf(token) == FetchTokens::Kind::Literal
                   ? notes.NoteLiteral(tokens.Literals().at(tokens.LiteralIndex(token)))
                   : notes.Note(tokens.View(token));
    };
    const qint32 end = tokens.Next(at);
    qint32 field = at + 1;
    // The next field, or -1 past the last one.
    const auto next = [&] {
        if (field >= end)
            return -1;
        const qint32 token = field;
        field = tokens.Next(field);
        return token;
    };
    const qint32 date = next();
    const qint32 subject = next();
    if (subject < 0)
        return;
    myDate = note(date);
    mySubjectBytes = note(subject);
    for (AddressField* address : {&myFrom, &mySender, &myReplyTo, &myTo, &myCC, &myBCC}) {
        const qint32 list = next();
        if (list < 0)
            return;
        if (!tokens.HasChildren(list)) {
            address->state = AddressField::State::Empty;
            continue;
        }
        address->state = AddressField::State::List;
        address->first = qint32(myMembers.size());
        for (qint32 m = list + 1; m < tokens.Next(list); m = tokens.Next(m)) {
            Member member;
            if (tokens.HasChildren(m)) {
                // Name, route, mailbox, host; fewer parts are read by the walk.
                const qint32 name = m + 1;
                const qint32 route = tokens.Next(name);
                const qint32 mailbox = route < tokens.Next(m) ? tokens.Next(route) : route;
                const qint32 host = mailbox < tokens.Next(m) ? tokens.Next(mailbox) : mailbox;
                if (host >= tokens.Next(m))
                    return;
                member.name = note(name);
                member.mailbox = note(mailbox);
                member.host = note(host);
            }
            myMembers.append(member);
        }
        address->count = qint32(myMembers.size()) - address->first;
    }
    const qint32 replyID = next();
    const qint32 messageID = next();
    if (messageID < 0)
        return;
    myReplyID = note(replyID);
    myMessageID = note(messageID);
    Keep(notes);
    usual = true;
}

void MessageEnvelope::Keep(Notes& notes) {
    myShared = std::move(notes.shared);
    if (notes.isDirect) {
        myBytes = std::move(notes.direct);
        if (myBytes.capacity() - myBytes.size() > myBytes.size() / 4 + 64)
            myBytes.squeeze();
        return;
    }
    if (notes.total <= 0)
        return;
    myBytes.resize(notes.total);
    char* to = myBytes.data();
    for (const QByteArrayView text : notes.views) {
        std::memcpy(to, text.data(), size_t(text.size()));
        to += text.size();
    }
}

MessageEnvelope::~MessageEnvelope() = default;

QByteArrayView MessageEnvelope::ViewOf(Span span) const {
    if (span.size <= 0)
        return {};
    if (span.at < 0)
        return QByteArrayView(myShared.at(-span.at - 1));
    return QByteArrayView(myBytes.constData() + span.at, span.size);
}

QByteArray MessageEnvelope::BytesOf(Span span) const {
    if (span.size <= 0)
        return {};
    if (span.at < 0)
        return myShared.at(-span.at - 1);
    return myBytes.mid(span.at, span.size);
}

QString MessageEnvelope::Subject() const {
    if (!mySubjectDecoded) {
        const QByteArrayView text = ViewOf(mySubjectBytes);
        // The decoder reads the bytes in place, within this record's own.
        mySubject = text.isEmpty()
                        ? QString()
                        : IMAPModule::DecodeHeader(QByteArray::fromRawData(text.data(), text.size()));
        mySubjectDecoded = true;
    }
    return mySubject;
}

std::optional<QByteArrayView> MessageEnvelope::PlainSubject() const {
    const QByteArrayView text = ViewOf(mySubjectBytes);
    if (!IMAPModule::DecodesToItself(text))
        return std::nullopt;
    return text;
}

MessageAddressPtr MessageEnvelope::AddressOf(const AddressField& field) const {
    switch (field.state) {
    case AddressField::State::Unread:
        return nullptr;
    case AddressField::State::Empty: {
        // Fields sent as NIL or as an empty list hold nothing and cannot change, so one empty
        // record serves them all.
        thread_local const MessageAddressPtr empty =
            std::make_shared<MessageAddress>(MessageAddress::Key{}, QList<MessageAddressPtr>());
        return empty;
    }
    case AddressField::State::List:
        break;
    }
    if (!field.record) {
        // Texts are shared with recent envelopes only while those are still remembered.
        const bool recent = myGeneration == MessageAddress::RecentTextsGeneration();
        QList<MessageAddressPtr> members;
        members.reserve(field.count);
        for (qint32 i = field.first; i < field.first + field.count; ++i) {
            const Member& m = myMembers[i];
            members.append(std::make_shared<MessageAddress>(MessageAddress::Key{}, ViewOf(m.name),
                                                            ViewOf(m.mailbox), ViewOf(m.host), recent));
        }
        field.record = std::make_shared<MessageAddress>(MessageAddress::Key{}, std::move(members));
    }
    return field.record;
}

void MessageEnvelope::AppendTextOf(const AddressField& field, QByteArray& to) const {
    if (field.state != AddressField::State::List || field.record) {
        if (const MessageAddressPtr record = AddressOf(field))
            record->AppendText(to);
        return;
    }
    // One address at a time, each record gone before the next is made; the members' texts are
    // copied rather than shared, so nothing is kept for later envelopes either.
    const qsizetype start = to.size();
    for (qint32 i = field.first; i < field.first + field.count; ++i) {
        const Member& m = myMembers[i];
        if (to.size() > start)
            to += ", ";
        if (MessageAddress::AppendPlainText(ViewOf(m.name), ViewOf(m.mailbox), ViewOf(m.host), to))
            continue;
        const MessageAddress member(MessageAddress::Key{}, ViewOf(m.name), ViewOf(m.mailbox), ViewOf(m.host),
                                    false);
        member.AppendText(to);
    }
}
