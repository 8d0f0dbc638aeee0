#include "imap/records/MessageInfo.h"

#include "imap/engine/IMAPErrors.h"
#include "imap/engine/IMAPModule.h"
#include "imap/records/RecordReader.h"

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

// The texts of a flag list. The system flags are taken from constants, which share their
// bytes, so the usual flags cost no copy; others are copied out of the response.
QList<QByteArray> FlagTexts(IMAPAtom& list) {
    static const QByteArray known[] = {QByteArrayLiteral("\\Seen"),    QByteArrayLiteral("\\Answered"),
                                       QByteArrayLiteral("\\Flagged"), QByteArrayLiteral("\\Deleted"),
                                       QByteArrayLiteral("\\Draft"),   QByteArrayLiteral("\\Recent")};
    QList<QByteArray> texts;
    texts.reserve(list.Count());
    for (const IMAPAtomPtr& atom : std::as_const(list.Children())) {
        if (!atom)
            continue;
        const QByteArrayView text = atom->View();
        if (text.isEmpty())
            continue;
        const QByteArray* same = nullptr;
        for (const QByteArray& flag : known)
            if (text == flag)
                same = &flag;
        texts.append(same ? *same : atom->Text());
    }
    return texts;
}

} // namespace

MessageInfo::MessageInfo(const IMAPResponsePtr& response) {
    static constexpr const char* where = "MessageInfo.Constructor";
    Guard(where, [&] {
        if (!response)
            throw NilObjectException(QStringLiteral("no response"));
        const IMAPAtomPtr data = response->Pop();
        myNumber = response->Number();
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

MessageInfo::~MessageInfo() = default;
