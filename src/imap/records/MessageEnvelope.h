#pragma once

#include "imap/engine/FetchTokens.h"
#include "imap/engine/IMAPAtom.h"
#include "imap/records/MessageAddress.h"

#include <QByteArray>
#include <QString>
#include <QVarLengthArray>
#include <memory>
#include <optional>

class MessageEnvelope;
using MessageEnvelopePtr = std::shared_ptr<MessageEnvelope>;

// The ten fields of an IMAP ENVELOPE. Texts stay as sent except the subject, whose encoded
// words are decoded. An address field the server sent as NIL is an empty record, not nullptr.
// The fields' shape is checked (and faults logged) when the record is made; the record keeps a
// copy of its fields' bytes, not the response, and decodes a field when it is first asked for.
class MessageEnvelope {
public:
    explicit MessageEnvelope(const IMAPAtomPtr& envelope);
    ~MessageEnvelope();
    MessageEnvelope(const MessageEnvelope&) = delete;
    MessageEnvelope& operator=(const MessageEnvelope&) = delete;

    QByteArray Date() const { return BytesOf(myDate); }
    QString Subject() const;
    // The subject's bytes as sent when Subject() gives them back as they are (ASCII without
    // encoded words, most subjects), so they can be shown without decoding; nothing otherwise.
    std::optional<QByteArrayView> PlainSubject() const;
    MessageAddressPtr FromAddress() const { return AddressOf(myFrom); }
    MessageAddressPtr SenderAddress() const { return AddressOf(mySender); }
    MessageAddressPtr ReplyAddress() const { return AddressOf(myReplyTo); }
    MessageAddressPtr ToAddress() const { return AddressOf(myTo); }
    MessageAddressPtr CCAddress() const { return AddressOf(myCC); }
    MessageAddressPtr BCCAddress() const { return AddressOf(myBCC); }
    // FromAddress()->AppendText(to), without making a record for each address of the field:
    // a field of thousands of addresses then costs no more than its text.
    void AppendFromText(QByteArray& to) const { AppendTextOf(myFrom, to); }
    QByteArray InReplyTo() const { return BytesOf(myReplyID); }
    QByteArray MessageID() const { return BytesOf(myMessageID); }

    // Only the summary reader names this key: envelopes read from a plain FETCH answer's tokens.
    class FlatKey {
        friend class MessageInfo;
        FlatKey() = default;
    };
    // An envelope read from the tokens as the element walk reads it. `usual` false: the token
    // at `at` is no list of at least ten fields, or an address has one to three parts, which
    // the walk reads with a log line; the record is then to be dropped.
    MessageEnvelope(FlatKey, const FetchTokens& tokens, qint32 at, bool& usual);

private:
    // A text within myBytes; at < 0: the whole of myShared[-at - 1].
    struct Span {
        qint32 at = 0;
        qint32 size = 0;
    };
    // A literal at least this long is shared with the response rather than copied: the
    // record then costs no second copy of a large text.
    static constexpr qsizetype SharedLiteralSize = 1024;
    // One address of a list: its texts as sent.
    struct Member {
        Span name;
        Span mailbox;
        Span host;
    };
    struct AddressField {
        enum class State : quint8 { Unread, Empty, List } state = State::Unread; // Unread: nullptr
        qint32 first = 0; // members myMembers[first, first + count)
        qint32 count = 0;
        mutable MessageAddressPtr record; // made when first asked for
    };

    // The texts a reading notes, in order, and where each will stand in this record's bytes.
    // A large envelope's texts go straight into `direct`, sized beforehand, so no list of
    // places as long as the envelope is made on the way.
    struct Notes {
        QVarLengthArray<QByteArrayView, 32> views;
        qint32 total = 0;
        QList<QByteArray> shared; // large literals, kept as they are
        QByteArray direct;
        bool isDirect = false;
        void Direct(qsizetype capacity) {
            direct.reserve(capacity);
            isDirect = true;
        }
        Span Note(QByteArrayView text) {
            const Span span{total, qint32(text.size())};
            if (!text.isEmpty()) {
                if (isDirect)
                    direct.append(text);
                else
                    views.append(text);
                total += qint32(text.size());
            }
            return span;
        }
        // A literal's text: a large one is shared, a small one copied like any text.
        Span NoteLiteral(const QByteArray& literal) {
            if (literal.size() < SharedLiteralSize)
                return Note(literal);
            shared.append(literal);
            return Span{-qint32(shared.size()), qint32(literal.size())};
        }
    };
    // Envelopes of more tokens than this note their texts straight into the record's bytes.
    static constexpr qint32 DirectTokens = 64;
    // Copies the noted texts, one after another, into this record's own bytes, and takes the
    // shared literals over without copying them.
    void Keep(Notes& notes);
    QByteArray BytesOf(Span span) const;
    QByteArrayView ViewOf(Span span) const;
    MessageAddressPtr AddressOf(const AddressField& field) const;
    void AppendTextOf(const AddressField& field, QByteArray& to) const;

    QByteArray myBytes;         // the texts of all fields, one after another
    QList<QByteArray> myShared; // large literals, shared with the response they came in
    QVarLengthArray<Member, 5> myMembers;
    Span myDate;
    Span mySubjectBytes;
    Span myReplyID;
    Span myMessageID;
    AddressField myFrom;
    AddressField mySender;
    AddressField myReplyTo;
    AddressField myTo;
    AddressField myCC;
    AddressField myBCC;
    quint64 myGeneration; // of the texts shared between envelopes, when this one was made
    mutable QString mySubject;
    mutable bool mySubjectDecoded = false;
};
