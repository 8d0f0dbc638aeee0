#include "imap/records/MessageInfo.h"

#include "imap/engine/IMAPErrors.h"
#include "imap/engine/IMAPModule.h"
#include "imap/records/RecordReader.h"

#include <cstring>

using IMAPModule::Guard;
using R = RecordReader;

namespace {

// Passes over one FETCH item that is not read here, with its value, so the items after it
// are still found. A section item such as BODY[HEADER] may carry a partial marker "<0>"
// between its name and its value.
void SkipItem(IMAPAtom& data, const IMAPAtomPtr& name) {
    const IMAPAtom::Kind kind = name->kind();
    if (kind != IMAPAtom::Kind::Word && kind != IMAPAtom::Kind::Section)
        return; // no item name: it stands alone
    if (kind == IMAPAtom::Kind::Section && data.Count() > 0) {
        const IMAPAtomPtr next = data.Peek();
        const QByteArrayView text = next ? next->View() : QByteArrayView();
        if (next && next->kind() == IMAPAtom::Kind::Word && text.startsWith('<') && text.endsWith('>'))
            data.Skip();
    }
    if (data.Count() == 0)
        throw OutOfBoundsException(QStringLiteral("fetch item without a value: ") +
                                   IMAPModule::Loggable(name->Text()));
    data.Skip();
}

bool IsName(const IMAPAtomPtr& item, QByteArrayView name) {
    return item->kind() != IMAPAtom::Kind::Section && R::SameName(item->View(), name);
}

// The items a summary reads, by name.
enum class Item { Other, Uid, Flags, InternalDate, Size, Envelope };

Item ItemNamed(QByteArrayView name) {
    static constexpr struct {
        const char* name;
        qsizetype size;
        Item item;
    } items[] = {{"UID", 3, Item::Uid},
                 {"FLAGS", 5, Item::Flags},
                 {"INTERNALDATE", 12, Item::InternalDate},
                 {"RFC822.SIZE", 11, Item::Size},
                 {"ENVELOPE", 8, Item::Envelope}};
    for (const auto& [text, size, item] : items)
        if (name.size() == size && (std::memcmp(name.data(), text, size_t(size)) == 0 ||
                                    R::SameName(name, QByteArrayView(text, size))))
            return item;
    return Item::Other;
}

// The system flags are taken from constants, which share their bytes, so the usual flags cost
// no copy; others are copied out of the response.
QByteArray FlagText(QByteArrayView text) {
    static const QByteArray known[] = {QByteArrayLiteral("\\Seen"),    QByteArrayLiteral("\\Answered"),
                                       QByteArrayLiteral("\\Flagged"), QByteArrayLiteral("\\Deleted"),
                                       QByteArrayLiteral("\\Draft"),   QByteArrayLiteral("\\Recent")};
    for (const QByteArray& flag : known)
        if (text == flag)
            return flag;
    return text.toByteArray();
}

// The texts of a flag list.
QList<QByteArray> FlagTexts(IMAPAtom& list) {
    QList<QByteArray> texts;
    texts.reserve(list.Count());
    for (const IMAPAtomPtr& atom : std::as_const(list.Children())) {
        if (!atom)
            continue;
        const QByteArrayView text = atom->View();
        if (!text.isEmpty())
            texts.append(FlagText(text));
    }
    return texts;
}

QList<QByteArray> FlagTexts(const FetchTokens& tokens, qint32 list) {
    QList<QByteArray> texts;
    if (!tokens.IsList(list))
        return texts;
    texts.reserve(tokens.ChildCount(list));
    for (qint32 i = list + 1; i < tokens.Next(list); i = tokens.Next(i)) {
        const QByteArrayView text = tokens.View(i);
        if (!text.isEmpty())
            texts.append(FlagText(text));
    }
    return texts;
}

} // namespace

MessageInfo::MessageInfo(const IMAPResponsePtr& response) {
    static constexpr const char* where = "MessageInfo.Constructor";
    Guard(where, [&] {
        if (!response)
            throw NilObjectException(QStringLiteral("no response"));
        myNumber = response->Number();
        if (const FetchTokens* flat = response->FlatFetch(); flat && ReadFlat(*flat))
            return;
        const IMAPAtomPtr data = response->Pop();
        if (!data)
            throw NilObjectException(QStringLiteral("no fetch data"));
        // Some servers wrap items in an unnamed group, "(UID 7 (ENVELOPE (...)) FLAGS ())": a
        // group where a name would stand holds items, read where it stands (a few groups deep).
        constexpr int maxGroups = 8;
        const auto readItems = [&](const auto& self, const IMAPAtomPtr& list, int depth) -> void {
            while (list->Count() != 0) {
                const IMAPAtomPtr item = R::Take(list);
                if (item->kind() == IMAPAtom::Kind::List && item->Count() > 0 && depth + 1 < maxGroups) {
                    self(self, item, depth + 1);
                } else if (IsName(item, "UID")) {
                    myUID = R::UInt32(R::ViewOf(R::Take(list)), where);
                } else if (IsName(item, "FLAGS")) {
                    myFlags = std::make_shared<MessageFlags>(FlagTexts(*R::Take(list)));
                } else if (IsName(item, "INTERNALDATE")) {
                    myInternal = R::TextOf(R::Take(list));
                } else if (IsName(item, "RFC822.SIZE")) {
                    mySize = R::Double(R::ViewOf(R::Take(list)), where);
                } else if (IsName(item, "ENVELOPE")) {
                    // A missing value gives an empty envelope, which logs it.
                    myEnvelope = std::make_shared<MessageEnvelope>(list->Pop());
                } else {
                    SkipItem(*list, item);
                }
            }
        };
        readItems(readItems, data, 0);
    });
}

bool MessageInfo::ReadFlat(const FetchTokens& tokens) {
    // Read into locals, so that giving up leaves nothing behind for the element walk.
    MessageFlagsPtr flags;
    double size = 0;
    MessageEnvelopePtr envelope;
    QByteArray internal;
    quint32 uid = 0;
    const qint32 end = tokens.Next(0);
    qint32 i = 1;
    while (i < end) {
        if (tokens.HasChildren(i))
            return false; // an unnamed group of items
        const QByteArrayView name = tokens.View(i);
        const qint32 value = tokens.Next(i);
        const Item item = ItemNamed(name);
        if (item == Item::Other && tokens.KindOf(i) != FetchTokens::Kind::Word) {
            i = value; // no item name: it stands alone
            continue;
        }
        // Every named item needs its value; an item without one is logged by the walk.
        if (value >= end)
            return false;
        switch (item) {
        case Item::Uid: {
            const std::optional<quint32> number = R::UInt32(tokens.View(value));
            if (!number)
                return false;
            uid = *number;
            break;
        }
        case Item::Flags:
            flags = std::make_shared<MessageFlags>(FlagTexts(tokens, value));
            break;
        case Item::InternalDate: {
            // As the walk reads it: a literal's bytes as received, even none; "" and NIL as null.
            const QByteArrayView text = tokens.View(value);
            if (tokens.KindOf(value) == FetchTokens::Kind::Literal)
                internal = tokens.Literals().at(tokens.LiteralIndex(value));
            else
                internal = text.isEmpty() ? QByteArray() : text.toByteArray();
            break;
        }
        case Item::Size: {
            const std::optional<double> number = R::Double(tokens.View(value));
            if (!number)
                return false;
            size = *number;
            break;
        }
        case Item::Envelope: {
            bool usual = false;
            envelope = std::make_shared<MessageEnvelope>(MessageEnvelope::FlatKey{}, tokens, value, usual);
            if (!usual)
                return false;
            break;
        }
        case Item::Other:
            break;
        }
        i = tokens.Next(value);
    }
    myUID = uid;
    myFlags = std::move(flags);
    myInternal = std::move(internal);
    mySize = size;
    myEnvelope = std::move(envelope);
    return true;
}

MessageInfo::~MessageInfo() = default;
