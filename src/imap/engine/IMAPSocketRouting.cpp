// Untagged responses and continuations: each goes, by its key and the operation key, to a
// field of the connection, a record, or an event.

#include "imap/engine/IMAPModule.h"
#include "imap/engine/IMAPSocket.h"
#include "platform/EmailMessage.h"

#include <cstring>
#include <iterator>

using IMAPModule::Guard;

namespace {

// The text of the next element, taken off; a missing element fails the caller's step.
QByteArray popText(IMAPAtom& atom) {
    const IMAPAtomPtr next = atom.Pop();
    if (!next)
        throw NilObjectException();
    return next->Text();
}

// Names are compared in place, without taking a copy of the element's text. The names asked
// for are ASCII, so folding ASCII letters alone gives the same answer as a Latin-1 comparison.
bool sameName(QByteArrayView a, const char* b) {
    const auto fold = [](uchar c) { return c >= 'a' && c <= 'z' ? uchar(c - ('a' - 'A')) : c; };
    qsizetype i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (fold(uchar(a[i])) != fold(uchar(b[i])))
            return false;
    return i == a.size() && !b[i];
}

bool isWord(const IMAPAtomPtr& atom, const char* name) {
    return atom && atom->kind() == IMAPAtom::Kind::Word && sameName(atom->View(), name);
}

// A section item such as BODY[1.2] may carry a partial marker "<0>" before its value.
bool isPartialMarker(const IMAPAtomPtr& atom) {
    if (!atom || atom->kind() != IMAPAtom::Kind::Word)
        return false;
    const QByteArrayView text = atom->View();
    return text.size() >= 3 && text.startsWith('<') && text.endsWith('>');
}

// Unnamed groups of items nest no deeper than this; deeper ones are passed over.
constexpr int MaxItemGroups = 8;

// The FETCH data items as name and value, found by name wherever they stand in the list: calls
// visit(name, value) for each (value null for a name at the end) until it returns true. Some
// servers wrap items in an unnamed group, "(UID 7 (ENVELOPE (...)) FLAGS ())": a group where a
// name would stand holds items, visited in place; *grouped then says so. Nothing is taken off
// the list, nothing copied.
template <class Visit> IMAPAtomPtr visitItems(IMAPAtom& data, Visit&& visit, bool* grouped = nullptr) {
    static const IMAPAtomPtr none;
    const QList<IMAPAtomPtr>* lists[MaxItemGroups] = {&data.Children()};
    qsizetype next[MaxItemGroups] = {0};
    int depth = 0;
    while (depth >= 0) {
        const QList<IMAPAtomPtr>& list = *lists[depth];
        qsizetype& i = next[depth];
        if (i >= list.size()) {
            --depth;
            continue;
        }
        const IMAPAtomPtr& name = list.at(i);
        if (name && name->kind() == IMAPAtom::Kind::List && name->Count() > 0 && depth + 1 < MaxItemGroups) {
            ++i;
            if (grouped)
                *grouped = true;
            ++depth;
            lists[depth] = &name->Children();
            next[depth] = 0;
            continue;
        }
        const bool named =
            name && (name->kind() == IMAPAtom::Kind::Word || name->kind() == IMAPAtom::Kind::Section);
        if (!named) {
            ++i; // a value without a name: passed over alone
            continue;
        }
        qsizetype valueAt = i + 1;
        if (name->kind() == IMAPAtom::Kind::Section && valueAt < list.size() &&
            isPartialMarker(list.at(valueAt)))
            ++valueAt;
        const IMAPAtomPtr& value = valueAt < list.size() ? list.at(valueAt) : none;
        if (visit(name, value))
            return value;
        i = valueAt + 1;
    }
    return {};
}

// The same over a plain answer's tokens: visit(name, value) for each named item, value null for
// a name at the end. False, having visited nothing that counts, when the list holds an unnamed
// group, which the element walk reads.
template <class Visit> bool noteFlatItems(const FetchTokens& tokens, Visit&& visit) {
    const qint32 end = tokens.Next(0);
    // Steps name by name as visitItems does: a word takes the value after it along.
    const auto step = [&](qint32 i) {
        const qint32 valueAt = tokens.Next(i);
        return tokens.KindOf(i) != FetchTokens::Kind::Word || valueAt >= end ? valueAt : tokens.Next(valueAt);
    };
    for (qint32 i = 1; i < end; i = step(i))
        if (tokens.HasChildren(i))
            return false;
    for (qint32 i = 1; i < end; i = step(i)) {
        if (tokens.KindOf(i) != FetchTokens::Kind::Word)
            continue; // a value without a name: passed over alone
        const qint32 valueAt = tokens.Next(i);
        const QByteArrayView value = valueAt < end ? tokens.View(valueAt) : QByteArrayView();
        if (visit(tokens.View(i), valueAt < end ? &value : nullptr))
            break;
    }
    return true;
}

// The section of a BODY[...] item as text: "1.2", "HEADER.FIELDS (SUBJECT FROM)".
QByteArray sectionText(IMAPAtom& atom) {
    QByteArray text;
    for (const IMAPAtomPtr& child : atom.Children()) {
        if (!text.isEmpty())
            text += ' ';
        if (child && child->kind() == IMAPAtom::Kind::List)
            text += '(' + sectionText(*child) + ')';
        else if (child)
            text += child->Text();
    }
    return text;
}

QByteArray normalSection(const QByteArray& section) {
    return section.simplified().toUpper().replace("( ", "(").replace(" )", ")");
}

// A message number or UID as IMAP writes it: digits only (no sign, no blank), 1 to 2^32 - 1;
// 0 for anything else.
quint32 messageNumber(QByteArrayView text) {
    if (text.isEmpty() || text.size() > 10)
        return 0;
    quint64 value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return 0;
        value = value * 10 + quint64(c - '0');
    }
    return value <= 0xffffffffULL ? quint32(value) : 0;
}

// Bytes of the shortest line that announces this expunged message: "* n EXPUNGE".
qint64 expungeLineBytes(qint32 number) {
    qint64 digits = 1;
    for (qint64 n = number; n >= 10; n /= 10)
        ++digits;
    return digits + 10;
}

bool holdsText(const IMAPAtomPtr& value) {
    return value && (value->kind() == IMAPAtom::Kind::Literal || value->kind() == IMAPAtom::Kind::Quoted ||
                     (value->kind() == IMAPAtom::Kind::Word && !value->Text().isEmpty()));
}

} // namespace

void IMAPSocket::HandleUntagged(const IMAPResponsePtr& response) {
    Guard("IMAPSocket.HandleUntagged", [&] {
        // Servers send keys in capitals: only another spelling is copied to compare.
        QByteArray key = response->Key();
        if (std::any_of(key.cbegin(), key.cend(), [](char c) { return c >= 'a' && c <= 'z'; }))
            key = key.toUpper();

        // Step 1: by the response's key (FETCH, by far the most frequent, first).
        if (key == "FETCH") {
            RouteFetch(response);
        } else if (key == "OK") {
            if (myStatus.isEmpty())
                LoginStart(response);
        } else if (key == "BYE") {
            if (myCommand == "LOGOUT")
                myByeAfterLogout = true;
        } else if (key == "PREAUTH") {
            if (myStatus.isEmpty())
                PreauthStart(response);
        } else if (key == "CAPABILITY") {
            myCapabilities.clear();
            myCapabilitySet.clear();
            LearnCapabilities(*response, -1);
            myCapabilitiesKnown = true;
        } else if (key == "LIST") {
            if (myStatus == "LOGIN") {
                response->Skip(); // the attribute list
                myDelimiter = popText(*response);
                myRoot = popText(*response);
            } else if (myStatus == "LIST") {
                if (!myList)
                    throw NilObjectException(QStringLiteral("a LIST response while no list is filled"));
                const qint64 before = myList->KeptBytes();
                myList->Parse(response);
                if (!KeepUntagged(myList->KeptBytes() - before))
                    return;
            }
        } else if (key == "LSUB") {
            if (myStatus != "LSUB")
                return; // not asked for: not kept
            if (!myList)
                throw NilObjectException(QStringLiteral("an LSUB response while no list is filled"));
            const qint64 before = myList->KeptBytes();
            myList->Parse(response);
            if (!KeepUntagged(myList->KeptBytes() - before))
                return;
        } else if (key == "EXISTS") {
            myCount = response->Number();
        } else if (key == "RECENT") {
            myRecent = response->Number();
        } else if (key == "EXPUNGE") {
            if (myCount > 0)
                --myCount;
            // Only EXPUNGE reports the numbers it removed; any other command keeps the count alone.
            if (myStatus == "EXPUNGE" && !myAnswered && KeepUntagged(expungeLineBytes(response->Number())))
                myDeleted.append(response->Number());
        } else if (key == "NAMESPACE") {
            mySpaces = std::make_shared<NamespaceInfo>(response);
        } else if (key == "STATUS") {
            myMailboxStatus = std::make_shared<MailboxStatus>(response, myDelimiter);
        } else if (key == "SEARCH") {
            // Results are kept for a SEARCH in progress only; any other command never asked.
            const bool asked = myStatus == "SEARCH" && !myAnswered;
            while (asked && response->Count() > 0) {
                const IMAPAtomPtr next = response->Pop();
                const QByteArray text = next ? next->Text() : QByteArray();
                const quint32 number = messageNumber(text);
                // Only numbers are results; a list such as (MODSEQ 7) is not.
                if (number > 0) {
                    if (!KeepUntagged(text.size() + 1))
                        return;
                    mySearch.append(number);
                } else
                    Notice("IMAPSocket.HandleUntagged",
                           QStringLiteral("A SEARCH result that is no message number was passed over: ") +
                               IMAPModule::Loggable(text));
            }
        }

        // Step 2: by the operation key, with what step 1 left of the response.
        if (myStatus == "SELECT") {
            if (myInfo)
                myInfo->Parse(response);
        } else if (myStatus == "LOGIN" && response->IsContinuation()) {
            ProcessLogin(response);
        }
    });
}

// An untagged FETCH: a per-message event when the response answers the command in progress.
// Items are found by name, so the order the server chose does not matter. A FETCH that the
// command did not ask for (a flag change the server reports on its own, say) raises nothing:
// it lacks the item the command fetched, or its UID under a UID command. A listing answer that
// lacks some of its items is still listed, with those items empty, and logged: a message the
// server listed never vanishes without a trace.
void IMAPSocket::RouteFetch(const IMAPResponsePtr& response) {
    const qint32 number = response->Number();
    const bool uidCommand = myCommand.startsWith("UID ");

    // One pass over the items notes which of the listing items are there (the first item of a
    // name decides) and reads the UID.
    static constexpr struct {
        const char* name;
        qsizetype size;
    } listed[] = {{"UID", 3}, {"FLAGS", 5}, {"INTERNALDATE", 12}, {"RFC822.SIZE", 11}, {"ENVELOPE", 8}};
    enum : unsigned { Uid = 1, Flags = 2, Date = 4, Size = 8, Envelope = 16 };
    unsigned seen = 0;
    unsigned present = 0;
    quint32 uid = 0;
    bool grouped = false;
    // name: an item name (a word); value: null for a name at the end of the list.
    const auto note = [&](QByteArrayView name, const QByteArrayView* value) {
        for (unsigned k = 0; k < 5; ++k) {
            const unsigned bit = 1u << k;
            // Servers write the names in capitals; other spellings take the slower compare.
            if (name.size() != listed[k].size ||
                (std::memcmp(name.data(), listed[k].name, size_t(name.size())) != 0 &&
                 !sameName(name, listed[k].name)))
                continue;
            if (!(seen & bit)) {
                seen |= bit;
                if (value) {
                    present |= bit;
                    if (bit == Uid)
                        uid = messageNumber(*value);
                }
            }
            break;
        }
        return seen == 31u;
    };

    // A plain listing answer is read from its tokens; its elements are never built.
    const FetchTokens* flat = myStatus == "LISTMESSAGES" ? response->FlatFetch() : nullptr;
    if (flat && !noteFlatItems(*flat, note))
        flat = nullptr; // an unnamed group: the elements say how
    IMAPAtomPtr data;
    if (!flat) {
        seen = present = 0;
        uid = 0;
        data = response->Pop();
        if (!data || data->kind() != IMAPAtom::Kind::List)
            throw NilObjectException(QStringLiteral("a FETCH response without a data list"));
        visitItems(
            *data,
            [&](const IMAPAtomPtr& name, const IMAPAtomPtr& value) {
                if (name->kind() != IMAPAtom::Kind::Word)
                    return false;
                const QByteArrayView text = value ? value->View() : QByteArrayView();
                return note(name->View(), value ? &text : nullptr);
            },
            &grouped);
    }
    auto find = [&](auto&& match) {
        return visitItems(*data, [&](const IMAPAtomPtr& name, const IMAPAtomPtr&) { return match(name); });
    };
    const auto named = [&](const char* name) {
        return find([&](const IMAPAtomPtr& n) { return isWord(n, name); });
    };

    // Only a message the command asked for raises its event, and only once: by its UID under a
    // UID command, else by its number. Anything else is an update the server sent on its own.
    const quint32 answerKey = uidCommand ? uid : quint32(number);

    // MessageInfo reads the data list itself: hand it the response as it came, with the list
    // put back when it was taken.
    auto info = [&] {
        if (data)
            response->Children().prepend(data);
        return std::make_shared<MessageInfo>(response);
    };

    if (myStatus == "LISTMESSAGES") {
        // The items of the listing type; a response without all of them is not an answer.
        static const unsigned wanted[] = {
            Uid | Size, Uid | Flags | Date | Size, Uid | Flags | Date | Size | Envelope, Uid, Size, 0, Date,
            Envelope,
        };
        if (myType < 0 || myType >= qint32(std::size(wanted)) || myType == 5)
            return;
        const unsigned missing = wanted[myType] & ~present;
        // Flags change at any time, so a FETCH that brings no more than flags is an update the
        // server sent on its own; date, size and envelope never change and come only when asked.
        if (missing && !(present & wanted[myType] & (Date | Size | Envelope)))
            return;
        if (uidCommand && uid == 0) {
            Notice(
                "IMAPSocket.HandleUntagged",
                QStringLiteral("A listed message without its UID was passed over (message %1)").arg(number));
            return;
        }
        if (!TakeAnswer(answerKey))
            return;
        if (missing || grouped) {
            QString how;
            for (unsigned k = 0; k < 5; ++k) {
                if (missing & (1u << k))
                    how += QLatin1Char(' ') + QLatin1String(listed[k].name);
            }
            Notice("IMAPSocket.HandleUntagged",
                   QStringLiteral("Message %1 listed").arg(uidCommand ? uid : quint32(number)) +
                       (how.isEmpty() ? QString() : QStringLiteral(" without") + how) +
                       (grouped ? QStringLiteral(" (items read from an unnamed group)") : QString()));
        }
        emit MessageListed(number, uid, myType, info());
    } else if (myStatus == "STORE" || myStatus == "DELETEMESSAGE" || myStatus == "RESTOREMESSAGE") {
        if (!named("FLAGS") || (uidCommand && uid == 0) || !TakeAnswer(answerKey))
            return;
        const MessageInfoPtr record = info();
        const MessageFlagsPtr flags = record->Flags() ? record->Flags() : std::make_shared<MessageFlags>();
        if (myStatus == "STORE")
            emit MessageUpdated(number, uid, myType, flags);
        else if (myStatus == "DELETEMESSAGE")
            emit MessageDeleted(number, uid, flags);
        else
            emit MessageRestored(number, uid, flags);
    } else if (myStatus == "BODY") {
        IMAPAtomPtr value;
        if (mySection.isEmpty()) {
            value = find([](const IMAPAtomPtr& n) {
                return n->kind() == IMAPAtom::Kind::Section && sameName(n->Text(), "BODY") && n->Count() == 0;
            });
        } else {
            const QByteArray wantedSection = normalSection(mySection);
            value = find([&](const IMAPAtomPtr& n) {
                return n->kind() == IMAPAtom::Kind::Section && sameName(n->Text(), "BODY") &&
                       normalSection(sectionText(*n)) == wantedSection;
            });
        }
        if (!value)
            return;
        if (uidCommand && uid == 0) {
            Notice("IMAPSocket.HandleUntagged",
                   QStringLiteral("A fetched message without its UID was passed over"));
            return;
        }
        if (!holdsText(value)) {
            // NIL: the server has no such part (or no longer has the message).
            Notice(
                "IMAPSocket.HandleUntagged",
                QStringLiteral("The server sent no content for message %1").arg(uid ? uid : quint32(number)));
            return;
        }
        if (!TakeAnswer(answerKey))
            return;
        if (mySection.isEmpty())
            emit MessageFetched(number, uid, myPeek, std::make_shared<EmailMessage>(value->Text()));
        else
            emit BodyFetched(number, uid, mySection, myPeek, value->Text());
    } else if (myStatus == "HEADERS") {
        const IMAPAtomPtr value = named("RFC822.HEADER");
        if (!value)
            return;
        if ((uidCommand && uid == 0) || !holdsText(value)) {
            Notice("IMAPSocket.HandleUntagged",
                   QStringLiteral("Fetched headers without a UID or text were passed over"));
            return;
        }
        if (!TakeAnswer(answerKey))
            return;
        emit HeadersFetched(number, uid, std::make_shared<EmailHeaders>(value->Text()));
    } else if (myStatus == "STRUCTURE") {
        IMAPAtomPtr value = named("BODY");
        if (!value)
            value = named("BODYSTRUCTURE");
        if (!value)
            return;
        if ((uidCommand && uid == 0) || value->kind() != IMAPAtom::Kind::List) {
            Notice("IMAPSocket.HandleUntagged",
                   QStringLiteral("A fetched structure without a UID or a part list was passed over"));
            return;
        }
        if (!TakeAnswer(answerKey))
            return;
        emit StructureFetched(number, uid, std::make_shared<MessageStructure>(value, QByteArray()));
    }
}

// Reads capability names into myCapabilities. from < 0: the response's remaining elements are
// the names (an untagged CAPABILITY); otherwise the element at that index, when it is a
// bracketed CAPABILITY code, holds them (a greeting or a login reply). Nothing is taken off.
void IMAPSocket::LearnCapabilities(IMAPAtom& atom, int from) {
    const QList<IMAPAtomPtr>* names = &atom.Children();
    qsizetype first = 0;
    if (from >= 0) {
        if (from >= atom.Children().size())
            return;
        const IMAPAtomPtr code = atom.Children().at(from);
        if (!code || code->kind() != IMAPAtom::Kind::Section || code->Children().isEmpty() ||
            code->Children().first()->Text().toUpper() != "CAPABILITY")
            return;
        names = &code->Children();
        first = 1;
        myCapabilities.clear();
        myCapabilitySet.clear();
        myCapabilitiesKnown = true;
    }
    // A set finds repeated names, so a greeting of any size costs time in step with its size.
    for (qsizetype i = first; i < names->size(); ++i) {
        const QByteArray name = names->at(i) ? names->at(i)->Text().toUpper() : QByteArray();
        if (name.isEmpty())
            continue;
        const qsizetype before = myCapabilitySet.size();
        myCapabilitySet.insert(name);
        if (myCapabilitySet.size() != before)
            myCapabilities.append(name);
    }
}

bool IMAPSocket::HasCapability(const QByteArray& name) const {
    return myCapabilitySet.contains(name.toUpper());
}
