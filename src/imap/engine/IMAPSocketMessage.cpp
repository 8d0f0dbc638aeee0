// Message commands on the selected mailbox (FETCH, STORE, COPY and SEARCH, each also in its UID
// form), the message-set builders, and the completions of these commands.

#include "imap/engine/IMAPModule.h"
#include "imap/engine/IMAPSocket.h"

#include <algorithm>

using IMAPModule::Guard;

namespace {

QByteArray fetchVerb(bool uid) {
    // With uid true the numbers in the set are UIDs; otherwise they are sequence numbers in the
    // selected mailbox.
    return uid ? "UID FETCH" : "FETCH";
}
QByteArray storeVerb(bool uid) {
    return uid ? "UID STORE" : "STORE";
}
QByteArray copyVerb(bool uid) {
    return uid ? "UID COPY" : "COPY";
}

// The item list of a listing type; "" for a type without one.
QByteArray listItems(qint32 listType) {
    // Type 5 and any value outside 0 to 7 fall to the default's empty result, which PerformList
    // refuses before sending.
    switch (listType) {
    case 0:
        return "(UID RFC822.SIZE)";
    case 1:
        return "(UID FLAGS INTERNALDATE RFC822.SIZE)";
    case 2:
        return "(UID FLAGS INTERNALDATE RFC822.SIZE ENVELOPE)";
    case 3:
        // Types 3, 4, 6 and 7 send a single item without parentheses, which IMAP accepts for one
        // fetch attribute.
        return "UID";
    case 4:
        return "RFC822.SIZE";
    case 6:
        return "INTERNALDATE";
    case 7:
        return "ENVELOPE";
    default:
        return {};
    }
}

// A flag that can stand in a STORE flag list: an atom, or a system flag "\Name".
bool isFlagAtom(const QByteArray& flag) {
    // A leading backslash is skipped before the atom is checked, so "\" alone and "" both fail the
    // size test.
    qsizetype start = flag.startsWith('\\') ? 1 : 0;
    if (flag.size() <= start)
        return false;
    for (qsizetype i = start; i < flag.size(); ++i) {
        const uchar c = uchar(flag.at(i));
        // Control bytes, space, DEL and every non-ASCII byte end the atom, so "a b" is refused, as
        // is any name in UTF-8 beyond ASCII.
        if (c <= 0x20 || c >= 0x7f)
            return false;
        switch (c) {
        // These are IMAP's atom specials besides space and controls; a backslash anywhere but
        // first is refused, and so is a ")" that would close the flag list early.
        case '(':
        case ')':
        case '{':
        case '%':
        case '*':
        case '"':
        case '\\':
        case ']':
            return false;
        default:
            break;
        }
    }
    return true;
}

QString uidOrNumber(bool uid, const char* uidText, const char* numberText, quint32 number) {
    // With uid true, 42 and the FetchMessage texts give "Retrieving Message UID 42".
    return QString::fromLatin1(uid ? uidText : numberText) + QString::number(number);
}

} // namespace

QByteArray IMAPSocket::NumberList(const QList<quint32>& numbers) {
    // Four bytes per number is only a first guess; the text grows past it as needed.
    QByteArray text;
    text.reserve(numbers.size() * 4);
    // Sixteen bytes hold the at most ten digits of a quint32 plus the NUL that qsnprintf writes;
    // size counts the digits only.
    char digits[16];
    auto append = [&](quint32 number) {
        const qsizetype size = qsnprintf(digits, sizeof digits, "%u", number);
        text.append(digits, size);
    };
    qsizetype i = 0;
    while (i < numbers.size()) {
        // A run of numbers that each follow the one before goes out as "first:last".
        qsizetype end = i;
        // The 0xffffffff test keeps the +1 from wrapping to 0, which would make {4294967295, 0}
        // look like a run. Input is taken in the order given: {1, 2, 3, 7, 9, 10} gives
        // "1:3,7,9:10", {5, 3, 4} gives "5,3:4", and a repeated number is written twice.
        while (end + 1 < numbers.size() && numbers.at(end) != 0xffffffffu &&
               numbers.at(end + 1) == numbers.at(end) + 1)
            ++end;
        if (!text.isEmpty())
            text += ',';
        append(numbers.at(i));
        if (end > i) {
            text += ':';
            append(numbers.at(end));
        }
        // The next element starts right after the run just written.
        i = end + 1;
    }
    // An empty list gives "", and a 0 in the list gives "0"; CheckSet refuses both.
    return text;
}

QByteArrayList IMAPSocket::SplitMessageSet(const QByteArray& set, qsizetype longest) {
    // Splits only at commas, so a range such as "100:200" is never cut and every piece is a
    // sequence set itself; with longest 6, "1,22,333,4444" gives "1,22", "333" and "4444".
    QByteArrayList pieces;
    qsizetype start = 0;
    while (set.size() - start > longest) {
        // The last comma that keeps the piece within the length; a single element longer than
        // that (never a valid one) goes out alone.
        qsizetype cut = set.lastIndexOf(',', start + longest);
        // lastIndexOf searches backwards from start + longest, so cut - start never exceeds
        // longest; a result at or before start means no comma is in reach, and the next comma
        // after start is taken instead, giving one overlong piece.
        if (cut <= start)
            cut = set.indexOf(',', start + 1);
        // With no comma left at all, the loop ends and the rest, however long, becomes the last
        // piece.
        if (cut < 0)
            break;
        pieces.append(set.mid(start, cut - start));
        start = cut + 1;
    }
    // This append is unconditional, so the result always holds at least one piece, even for an
    // empty set; SendSet's takeFirst depends on that.
    pieces.append(set.mid(start));
    return pieces;
}

QByteArray IMAPSocket::NumberRange(quint32 first, qint64 last) {
    // ToLast becomes "*", the highest number in the mailbox: (5, ToLast) gives "5:*" and (5, 9)
    // gives "5:9"; a first of 0 gives "0:9", which IsMessageSet later refuses.
    if (last == ToLast)
        return QByteArray::number(first) + ":*";
    return QByteArray::number(first) + ':' + QByteArray::number(last);
}

bool IMAPSocket::IsMessageSet(const QByteArray& set) {
    // sequence-set = (seq-number / seq-range) *("," ...); seq-range = seq-number ":" seq-number;
    // seq-number = nz-number / "*", nz-number at most 4294967295.
    auto number = [&](qsizetype& at) {
        // "*" is accepted on either side of a colon, so "*:5" and "5:*" both pass.
        if (at < set.size() && set.at(at) == '*') {
            ++at;
            return true;
        }
        const qsizetype start = at;
        while (at < set.size() && set.at(at) >= '0' && set.at(at) <= '9')
            ++at;
        // Fails on no digits, on a leading zero (which also rules out 0 itself) or on more than
        // ten digits; the at == start test comes first, so an empty set never reads past its end,
        // and ten digits cannot overflow toULongLong, leaving the bound to reject "4294967296".
        if (at == start || set.at(start) == '0' || at - start > 10)
            return false;
        return set.mid(start, at - start).toULongLong() <= 0xffffffffULL;
    };
    qsizetype at = 0;
    for (;;) {
        if (!number(at))
            return false;
        // The colon and second number are optional; "3" and "3:9" are both elements.
        if (at < set.size() && set.at(at) == ':') {
            ++at;
            if (!number(at))
                return false;
        }
        if (at == set.size())
            return true;
        // Anything else after an element fails, so "1 2" and "1:2:3" are refused; a trailing comma
        // fails too, because the next number then finds nothing.
        if (set.at(at) != ',')
            return false;
        ++at;
    }
}

// A set that is not a sequence set is refused: it is sent as a bare word, so anything else in
// it would become part of the command.
bool IMAPSocket::CheckSet(const char* where, const QByteArray& verb, const QByteArray& set) {
    // An empty set gets its own reason; IsMessageSet would refuse it as well, but with a less
    // telling text.
    if (set.isEmpty()) {
        Refuse(where, verb, set, QStringLiteral("the message set is empty."));
        return false;
    }
    if (!IsMessageSet(set)) {
        // Loggable is used to put the refused set into the reason text.
        Refuse(where, verb, set,
               QStringLiteral("\"%1\" is not a message set.").arg(IMAPModule::Loggable(set)));
        return false;
    }
    return true;
}

namespace {

// The ranges of a valid sequence set, sorted and merged; "*" stands for the largest number,
// and a range that reaches "*" covers every number, as the server may answer "7:*" with a
// message below 7 when that is its last one.
QList<QPair<quint32, quint32>> askedRanges(const QByteArray& set) {
    QList<QPair<quint32, quint32>> ranges;
    // Only called on sets that passed CheckSet, so each part is digits or "*"; the min keeps the
    // conversion within quint32.
    auto number = [](QByteArrayView text) -> quint32 {
        if (text == "*")
            return 0xffffffffu;
        quint64 value = 0;
        for (const char c : text)
            value = value * 10 + quint64(c - '0');
        return quint32(std::min<quint64>(value, 0xffffffffu));
    };
    // The <= lets the loop take the element after the last comma; there comma is set.size(), so
    // start becomes size + 1 and the loop ends.
    for (qsizetype start = 0; start <= set.size();) {
        qsizetype comma = set.indexOf(',', start);
        if (comma < 0)
            comma = set.size();
        const QByteArrayView element = QByteArrayView(set).sliced(start, comma - start);
        start = comma + 1;
        const qsizetype colon = element.indexOf(':');
        quint32 first = number(colon < 0 ? element : element.first(colon));
        quint32 last = colon < 0 ? first : number(element.sliced(colon + 1));
        // Any element holding "*" becomes 1 to 0xffffffff, as described above, so "7:*" counts
        // every number as asked.
        if (element.contains('*')) {
            first = 1;
            last = 0xffffffffu;
        }
        // IMAP allows a range written high to low: "9:3" becomes 3 to 9.
        if (first > last)
            std::swap(first, last);
        ranges.append({first, last});
    }
    std::sort(ranges.begin(), ranges.end());
    QList<QPair<quint32, quint32>> merged;
    for (const auto& range : ranges) {
        // Widened to 64 bits so that +1 on 0xffffffff cannot wrap; touching ranges merge as well
        // as overlapping ones. "9:3,4,12,1:2" sorts to (1,2), (3,9), (4,4), (12,12) and merges to
        // (1,9), (12,12).
        if (!merged.isEmpty() && quint64(range.first) <= quint64(merged.last().second) + 1)
            merged.last().second = std::max(merged.last().second, range.second);
        else
            merged.append(range);
    }
    return merged;
}

} // namespace

// Sends a message-set command; a set too long for one line goes out in parts, the next part
// when the previous one has been answered OK.
void IMAPSocket::SendSet(const QByteArray& verb, const QByteArray& set, const QByteArray& rest) {
    // The ranges are taken from the whole set before it is split, so answers to every part are
    // checked against one list.
    myAsked = askedRanges(set);
    myAskedCount = 0;
    for (const auto& range : std::as_const(myAsked))
        myAskedCount += quint64(range.second) - range.first + 1;
    // The answer bookkeeping starts empty for this command, so TakeAnswer treats nothing as
    // answered yet.
    myAnswersTaken = 0;
    myDeliveredRuns.clear();
    myDeliveredOthers.clear();
    // Split with SplitMessageSet's default length; the pieces after the first wait in myPieces for
    // SendNextPiece.
    myPieces = SplitMessageSet(set);
    myPieceRest = rest;
    // takeFirst never meets an empty list, because SplitMessageSet always returns at least one
    // piece.
    const QByteArray first = myPieces.takeFirst();
    // An empty rest, as for UID EXPUNGE, sends the set alone; otherwise the set is followed by the
    // items, flags or target.
    Send(verb, rest.isEmpty() ? QByteArrayList{first} : QByteArrayList{first, rest});
}

bool IMAPSocket::SendNextPiece() {
    // false tells the caller that the last part has already gone out; myPieceRest and the asked
    // ranges stay as SendSet left them.
    if (myPieces.isEmpty())
        return false;
    const QByteArray next = myPieces.takeFirst();
    // Each part repeats the verb of the command in flight, such as "UID FETCH", with the rest that
    // SendSet kept, so every part is the same command on a smaller set.
    const QByteArray verb = myCommand;
    // The parts share the command's one time limit: a server answering each part slowly must
    // not keep the command alive for as many limits as there are parts.
    const QDeadlineTimer deadline = myCommandDeadline;
    Send(verb, myPieceRest.isEmpty() ? QByteArrayList{next} : QByteArrayList{next, myPieceRest});
    if (myCommandTimeoutMs > 0) {
        myCommandDeadline = deadline;
        // The clamp keeps the wait between 1 ms and one full limit: with a 30000 ms limit and
        // 12000 ms already spent the timer gets 18000 ms, and a deadline already passed gives 1
        // ms, so the timeout fires at once.
        myCommandTimer.start(int(std::clamp<qint64>(deadline.remainingTime(), 1, myCommandTimeoutMs)));
    }
    return true;
}

// Whether a FETCH for this number (a UID under a UID command) answers the command: the number
// is in the set it asked for and has not been answered yet. Taking it counts it as answered.
bool IMAPSocket::TakeAnswer(quint32 key) {
    // upper_bound finds the first range that starts after key, so only the range before it can
    // hold key; with asked (1,9), (12,12), key 10 lies past 9 and is no answer, while 12 is one.
    const auto after =
        std::upper_bound(myAsked.cbegin(), myAsked.cend(), key,
                         [](quint32 k, const QPair<quint32, quint32>& r) { return k < r.first; });
    if (after == myAsked.cbegin() || key > std::prev(after)->second)
        return false;
    // Servers answer in rising order nearly always: those numbers are kept as runs, one pair
    // for a whole listing; any other goes into a set.
    if (myDeliveredRuns.isEmpty() || key > myDeliveredRuns.last().second) {
        // Extends the last run when key directly follows it, and opens a new run otherwise:
        // answers 3, 4, 5 and then 8 leave runs (3,5), (8,8), kept sorted because only keys above
        // the last run reach this point.
        if (!myDeliveredRuns.isEmpty() && key == myDeliveredRuns.last().second + 1)
            myDeliveredRuns.last().second = key;
        else
            myDeliveredRuns.append({key, key});
        ++myAnswersTaken;
        return true;
    }
    // A key at or below the last run's end is either inside a run, and so already taken, or
    // belongs in the set; with runs (3,5), (8,8), key 4 is refused as a repeat, 6 is taken into
    // the set, and a second 6 is refused by the size test.
    const auto run =
        std::upper_bound(myDeliveredRuns.cbegin(), myDeliveredRuns.cend(), key,
                         [](quint32 k, const QPair<quint32, quint32>& r) { return k < r.first; });
    if (run != myDeliveredRuns.cbegin() && key <= std::prev(run)->second)
        return false;
    // No key in the set can later show up in a run: set keys lie below the last run's end when
    // inserted, and new runs only start above it, so no number is counted twice.
    const qsizetype before = myDeliveredOthers.size();
    myDeliveredOthers.insert(key);
    if (myDeliveredOthers.size() == before)
        return false;
    ++myAnswersTaken;
    return true;
}

// --- list -----------------------------------------------------------------------------------

void IMAPSocket::ListMessages(qint32 listType) {
    Guard("IMAPSocket.ListMessages", [&] {
        // The progress text goes out before PerformList checks anything, so a refused listing
        // still shows it; "1:*" with uid false lists every message by sequence number.
        emit ProgressChange(QStringLiteral("Getting Message List..."));
        PerformList("1:*", listType, false);
    });
}

void IMAPSocket::ListMessage(quint32 number, qint32 listType, bool uid) {
    Guard("IMAPSocket.ListMessage", [&] {
        emit ProgressChange(uidOrNumber(uid, "Getting Information for Message UID ",
                                        "Getting Information for Message Number ", number));
        // A number of 0 becomes "0", which CheckSet refuses.
        PerformList(QByteArray::number(number), listType, uid);
    });
}

void IMAPSocket::ListMessages(const QList<quint32>& numbers, qint32 listType, bool uid) {
    Guard("IMAPSocket.ListMessages", [&] {
        emit ProgressChange(QStringLiteral("Getting Message List..."));
        PerformList(NumberList(numbers), listType, uid);
    });
}

void IMAPSocket::ListMessages(quint32 first, qint64 last, qint32 listType, bool uid) {
    Guard("IMAPSocket.ListMessages", [&] {
        emit ProgressChange(QStringLiteral("Getting Message List..."));
        PerformList(NumberRange(first, last), listType, uid);
    });
}

void IMAPSocket::ListMessages(const QByteArray& set, qint32 listType, bool uid) {
    Guard("IMAPSocket.ListMessages", [&] {
        emit ProgressChange(QStringLiteral("Getting Message List..."));
        PerformList(set, listType, uid);
    });
}

void IMAPSocket::PerformList(const QByteArray& set, qint32 listType, bool uid) {
    Guard("IMAPSocket.ListMessages", [&] {
        const QByteArray verb = fetchVerb(uid);
        const QByteArray items = listItems(listType);
        // The type is checked first, so an unknown type such as 5 is refused with that reason even
        // when the set is bad too.
        if (items.isEmpty()) {
            Refuse("IMAPSocket.ListMessages", verb, set,
                   QStringLiteral("there is no listing type %1.").arg(listType));
            return;
        }
        if (!CheckSet("IMAPSocket.ListMessages", verb, set))
            return;
        // Status and myType change only once both checks have passed; ProcessListing reports
        // myType in ListingCompleted.
        UpdateStatus("LISTMESSAGES");
        myType = listType;
        // The items follow the set: type 1 with "1:10" sends FETCH 1:10 (UID FLAGS INTERNALDATE
        // RFC822.SIZE).
        SendSet(verb, set, items);
    });
}

// --- whole messages and body sections -------------------------------------------------------

void IMAPSocket::FetchMessage(quint32 number, bool peek, bool uid) {
    Guard("IMAPSocket.FetchMessage", [&] {
        emit ProgressChange(
            uidOrNumber(uid, "Retrieving Message UID ", "Retrieving Message Number ", number));
        PerformMessage(QByteArray::number(number), peek, uid);
    });
}

void IMAPSocket::FetchMessages(const QList<quint32>& numbers, bool peek, bool uid) {
    Guard("IMAPSocket.FetchMessages", [&] {
        emit ProgressChange(QStringLiteral("Fetching Messages..."));
        PerformMessage(NumberList(numbers), peek, uid);
    });
}

void IMAPSocket::FetchMessages(quint32 first, qint64 last, bool peek, bool uid) {
    Guard("IMAPSocket.FetchMessages", [&] {
        emit ProgressChange(QStringLiteral("Fetching Messages..."));
        PerformMessage(NumberRange(first, last), peek, uid);
    });
}

void IMAPSocket::FetchMessages(const QByteArray& set, bool peek, bool uid) {
    Guard("IMAPSocket.FetchMessages", [&] {
        emit ProgressChange(QStringLiteral("Fetching Messages..."));
        PerformMessage(set, peek, uid);
    });
}

void IMAPSocket::PerformMessage(const QByteArray& set, bool peek, bool uid) {
    Guard("IMAPSocket.FetchMessages", [&] {
        const QByteArray verb = fetchVerb(uid);
        if (!CheckSet("IMAPSocket.FetchMessages", verb, set))
            return;
        UpdateStatus("BODY");
        myPeek = peek;
        // BODY.PEEK[] fetches the whole message without setting \Seen, while BODY[] sets it;
        // myPeek keeps that choice after the send.
        SendSet(verb, set, peek ? "(BODY.PEEK[])" : "(BODY[])");
    });
}

void IMAPSocket::FetchBody(quint32 number, const QByteArray& section, bool peek, bool uid) {
    Guard("IMAPSocket.FetchBody", [&] {
        emit ProgressChange(
            uidOrNumber(uid, "Retrieving Message UID ", "Retrieving Message Number ", number));
        PerformBody(QByteArray::number(number), section, peek, uid);
    });
}

void IMAPSocket::FetchBody(const QList<quint32>& numbers, const QByteArray& section, bool peek, bool uid) {
    Guard("IMAPSocket.FetchBody", [&] {
        emit ProgressChange(QStringLiteral("Fetching Messages..."));
        PerformBody(NumberList(numbers), section, peek, uid);
    });
}

void IMAPSocket::FetchBody(quint32 first, qint64 last, const QByteArray& section, bool peek, bool uid) {
    Guard("IMAPSocket.FetchBody", [&] {
        emit ProgressChange(QStringLiteral("Fetching Messages..."));
        PerformBody(NumberRange(first, last), section, peek, uid);
    });
}

void IMAPSocket::FetchBody(const QByteArray& set, const QByteArray& section, bool peek, bool uid) {
    Guard("IMAPSocket.FetchBody", [&] {
        emit ProgressChange(QStringLiteral("Fetching Messages..."));
        PerformBody(set, section, peek, uid);
    });
}

void IMAPSocket::PerformBody(const QByteArray& set, const QByteArray& section, bool peek, bool uid) {
    Guard("IMAPSocket.FetchBody", [&] {
        const QByteArray verb = fetchVerb(uid);
        if (!CheckSet("IMAPSocket.FetchBody", verb, set))
            return;
        // A bracket would end the section early and let the rest pass for more fetch items.
        if (section.contains('[') || section.contains(']') || IMAPModule::HoldsLineBreakOrNul(section)) {
            // The refusal reports the set and the section joined by a space, so the listener sees
            // both.
            Refuse("IMAPSocket.FetchBody", verb, set + ' ' + section,
                   QStringLiteral("a body section cannot hold brackets, CR, LF or NUL."));
            return;
        }
        UpdateStatus("BODY");
        mySection = section;
        myPeek = peek;
        // Section "1.2" with peek gives "(BODY.PEEK[1.2])"; an empty section gives
        // "(BODY.PEEK[])", the whole message, as PerformMessage sends it.
        SendSet(verb, set, (peek ? "(BODY.PEEK[" : "(BODY[") + section + "])");
    });
}

// --- headers and structure ------------------------------------------------------------------

void IMAPSocket::FetchHeaders(quint32 number, bool uid) {
    Guard("IMAPSocket.FetchHeaders", [&] {
        emit ProgressChange(uidOrNumber(uid, "Retrieving Headers for Message UID ",
                                        "Retrieving Headers for Message Number ", number));
        PerformHeaders(QByteArray::number(number), uid);
    });
}

void IMAPSocket::FetchHeaders(const QList<quint32>& numbers, bool uid) {
    Guard("IMAPSocket.FetchHeaders", [&] {
        emit ProgressChange(QStringLiteral("Fetching Headers..."));
        PerformHeaders(NumberList(numbers), uid);
    });
}

void IMAPSocket::FetchHeaders(quint32 first, qint64 last, bool uid) {
    Guard("IMAPSocket.FetchHeaders", [&] {
        emit ProgressChange(QStringLiteral("Fetching Headers..."));
        PerformHeaders(NumberRange(first, last), uid);
    });
}

void IMAPSocket::FetchHeaders(const QByteArray& set, bool uid) {
    Guard("IMAPSocket.FetchHeaders", [&] {
        emit ProgressChange(QStringLiteral("Fetching Headers..."));
        PerformHeaders(set, uid);
    });
}

void IMAPSocket::PerformHeaders(const QByteArray& set, bool uid) {
    Guard("IMAPSocket.FetchHeaders", [&] {
        const QByteArray verb = fetchVerb(uid);
        if (!CheckSet("IMAPSocket.FetchHeaders", verb, set))
            return;
        UpdateStatus("HEADERS");
        // In IMAP, RFC822.HEADER is equal to BODY.PEEK[HEADER], so fetching headers does not mark
        // a message seen.
        SendSet(verb, set, "(RFC822.HEADER)");
    });
}

void IMAPSocket::FetchStructure(quint32 number, bool uid) {
    Guard("IMAPSocket.FetchStructure", [&] {
        emit ProgressChange(uidOrNumber(uid, "Retrieving Structure for Message UID ",
                                        "Retrieving Structure for Message Number ", number));
        PerformStructure(QByteArray::number(number), uid);
    });
}

void IMAPSocket::FetchStructure(const QList<quint32>& numbers, bool uid) {
    Guard("IMAPSocket.FetchStructure", [&] {
        emit ProgressChange(QStringLiteral("Fetching Messages Structures..."));
        PerformStructure(NumberList(numbers), uid);
    });
}

void IMAPSocket::FetchStructure(quint32 first, qint64 last, bool uid) {
    Guard("IMAPSocket.FetchStructure", [&] {
        emit ProgressChange(QStringLiteral("Fetching Message Structures..."));
        PerformStructure(NumberRange(first, last), uid);
    });
}

void IMAPSocket::FetchStructure(const QByteArray& set, bool uid) {
    Guard("IMAPSocket.FetchStructure", [&] {
        emit ProgressChange(QStringLiteral("Fetching Message Structures..."));
        PerformStructure(set, uid);
    });
}

void IMAPSocket::PerformStructure(const QByteArray& set, bool uid) {
    Guard("IMAPSocket.FetchStructure", [&] {
        const QByteArray verb = fetchVerb(uid);
        if (!CheckSet("IMAPSocket.FetchStructure", verb, set))
            return;
        UpdateStatus("STRUCTURE");
        // "(BODY)" asks for the body structure without its extension data.
        SendSet(verb, set, "(BODY)");
    });
}

// --- flags ----------------------------------------------------------------------------------

void IMAPSocket::StoreFlags(quint32 number, const MessageFlags& flags, qint32 mode, bool uid) {
    Guard("IMAPSocket.StoreFlags", [&] {
        emit ProgressChange(
            uidOrNumber(uid, "Saving Changes to Message UID ", "Saving Changes to Message Number ", number));
        PerformStore(QByteArray::number(number), flags, mode, uid);
    });
}

void IMAPSocket::StoreFlags(const QList<quint32>& numbers, const MessageFlags& flags, qint32 mode, bool uid) {
    Guard("IMAPSocket.StoreFlags", [&] {
        emit ProgressChange(QStringLiteral("Saving Changes..."));
        PerformStore(NumberList(numbers), flags, mode, uid);
    });
}

void IMAPSocket::StoreFlags(quint32 first, qint64 last, const MessageFlags& flags, qint32 mode, bool uid) {
    Guard("IMAPSocket.StoreFlags", [&] {
        emit ProgressChange(QStringLiteral("Saving Changes..."));
        PerformStore(NumberRange(first, last), flags, mode, uid);
    });
}

void IMAPSocket::StoreFlags(const QByteArray& set, const MessageFlags& flags, qint32 mode, bool uid) {
    Guard("IMAPSocket.StoreFlags", [&] {
        emit ProgressChange(QStringLiteral("Saving Changes..."));
        PerformStore(set, flags, mode, uid);
    });
}

void IMAPSocket::PerformStore(const QByteArray& set, const MessageFlags& flags, qint32 mode, bool uid) {
    Guard("IMAPSocket.StoreFlags", [&] {
        const QByteArray verb = storeVerb(uid);
        // The mode indexes this table: 0 replaces the flags, 1 adds them, 2 removes them; the
        // range test comes first, so the index never leaves the table.
        static const char* const words[] = {"FLAGS", "+FLAGS", "-FLAGS"};
        if (mode < 0 || mode > 2) {
            Refuse("IMAPSocket.StoreFlags", verb, set,
                   QStringLiteral("there is no store mode %1.").arg(mode));
            return;
        }
        // The checks run in the order mode, set, flags, and only the first one that fails is
        // reported.
        if (!CheckSet("IMAPSocket.StoreFlags", verb, set))
            return;
        // The flags go out bare inside the list: each must be an atom, or it could close the
        // list or the line and add to the command.
        for (const QByteArray& flag : flags.List()) {
            // "\Seen" and "$Junk" pass; "Seen)" or "a b" stop the whole command, and no flag of it
            // is stored.
            if (!isFlagAtom(flag)) {
                Refuse("IMAPSocket.StoreFlags", verb, set,
                       QStringLiteral("\"%1\" is not a flag name.").arg(IMAPModule::Loggable(flag)));
                return;
            }
        }
        UpdateStatus("STORE");
        // myType keeps the mode after sending, while the "STORE" status is what ProcessStore tests
        // to choose its event.
        myType = mode;
        // If flags.Text() gives "\Seen", mode 1 sends "+FLAGS (\Seen)" after the set.
        SendSet(verb, set, QByteArray(words[mode]) + " (" + flags.Text() + ')');
    });
}

void IMAPSocket::DeleteMessage(quint32 number, bool uid) {
    Guard("IMAPSocket.DeleteMessage", [&] {
        emit ProgressChange(uidOrNumber(uid, "Deleting Message UID ", "Deleting Message Number ", number));
        PerformDelete(QByteArray::number(number), uid);
    });
}

void IMAPSocket::DeleteMessages(const QList<quint32>& numbers, bool uid) {
    Guard("IMAPSocket.DeleteMessages", [&] {
        emit ProgressChange(QStringLiteral("Deleting Messages..."));
        PerformDelete(NumberList(numbers), uid);
    });
}

void IMAPSocket::DeleteMessages(quint32 first, qint64 last, bool uid) {
    Guard("IMAPSocket.DeleteMessages", [&] {
        emit ProgressChange(QStringLiteral("Deleting Messages..."));
        PerformDelete(NumberRange(first, last), uid);
    });
}

void IMAPSocket::DeleteMessages(const QByteArray& set, bool uid) {
    Guard("IMAPSocket.DeleteMessages", [&] {
        emit ProgressChange(QStringLiteral("Deleting Messages..."));
        PerformDelete(set, uid);
    });
}

void IMAPSocket::PerformDelete(const QByteArray& set, bool uid) {
    Guard("IMAPSocket.DeleteMessages", [&] {
        const QByteArray verb = storeVerb(uid);
        if (!CheckSet("IMAPSocket.DeleteMessages", verb, set))
            return;
        // "DELETEMESSAGE" makes ProcessStore emit DeleteCompleted; this only marks the messages,
        // and an EXPUNGE removes them.
        UpdateStatus("DELETEMESSAGE");
        SendSet(verb, set, "+FLAGS (\\Deleted)");
    });
}

void IMAPSocket::RestoreMessage(quint32 number, bool uid) {
    Guard("IMAPSocket.RestoreMessage", [&] {
        emit ProgressChange(uidOrNumber(uid, "Restoring Message UID ", "Restoring Message Number ", number));
        PerformRestore(QByteArray::number(number), uid);
    });
}

void IMAPSocket::RestoreMessages(const QList<quint32>& numbers, bool uid) {
    Guard("IMAPSocket.RestoreMessages", [&] {
        emit ProgressChange(QStringLiteral("Restoring Messages..."));
        PerformRestore(NumberList(numbers), uid);
    });
}

void IMAPSocket::RestoreMessages(quint32 first, qint64 last, bool uid) {
    Guard("IMAPSocket.RestoreMessages", [&] {
        emit ProgressChange(QStringLiteral("Restoring Messages..."));
        PerformRestore(NumberRange(first, last), uid);
    });
}

void IMAPSocket::RestoreMessages(const QByteArray& set, bool uid) {
    Guard("IMAPSocket.RestoreMessages", [&] {
        emit ProgressChange(QStringLiteral("Restoring Messages..."));
        PerformRestore(set, uid);
    });
}

void IMAPSocket::PerformRestore(const QByteArray& set, bool uid) {
    Guard("IMAPSocket.RestoreMessages", [&] {
        const QByteArray verb = storeVerb(uid);
        if (!CheckSet("IMAPSocket.RestoreMessages", verb, set))
            return;
        // "RESTOREMESSAGE" matches neither of ProcessStore's tests, so that completion falls
        // through to RestoreCompleted.
        UpdateStatus("RESTOREMESSAGE");
        SendSet(verb, set, "-FLAGS (\\Deleted)");
    });
}

// --- copy and search ------------------------------------------------------------------------

void IMAPSocket::CopyMessage(quint32 number, const QByteArray& target, bool uid) {
    Guard("IMAPSocket.CopyMessage", [&] {
        emit ProgressChange(uidOrNumber(uid, "Copying Message UID ", "Copying Message Number ", number));
        PerformCopy(QByteArray::number(number), target, uid);
    });
}

void IMAPSocket::CopyMessages(const QList<quint32>& numbers, const QByteArray& target, bool uid) {
    Guard("IMAPSocket.CopyMessages", [&] {
        emit ProgressChange(QStringLiteral("Copying Messages..."));
        PerformCopy(NumberList(numbers), target, uid);
    });
}

void IMAPSocket::CopyMessages(quint32 first, qint64 last, const QByteArray& target, bool uid) {
    Guard("IMAPSocket.CopyMessages", [&] {
        emit ProgressChange(QStringLiteral("Copying Messages..."));
        PerformCopy(NumberRange(first, last), target, uid);
    });
}

void IMAPSocket::CopyMessages(const QByteArray& set, const QByteArray& target, bool uid) {
    Guard("IMAPSocket.CopyMessages", [&] {
        emit ProgressChange(QStringLiteral("Copying Messages..."));
        PerformCopy(set, target, uid);
    });
}

void IMAPSocket::PerformCopy(const QByteArray& set, const QByteArray& target, bool uid) {
    Guard("IMAPSocket.CopyMessages", [&] {
        const QByteArray verb = copyVerb(uid);
        // The set is checked before the target is quoted, so a bad set is refused without the
        // target being looked at.
        if (!CheckSet("IMAPSocket.CopyMessages", verb, set))
            return;
        QByteArray quoted;
        if (!QuotePath("IMAPSocket.CopyMessages", verb, target, true, quoted))
            return;
        UpdateStatus("COPY");
        // The unquoted target is kept for CopySuccessful.
        myPath = target;
        SendSet(verb, set, quoted);
    });
}

void IMAPSocket::SearchMailbox(const QByteArray& criteria, bool uid) {
    Guard("IMAPSocket.SearchMailbox", [&] {
        // The criteria go out as given, unquoted, so only bytes that would end the line or
        // announce a literal are refused here; the server judges everything else.
        const QByteArray verb = uid ? "UID SEARCH" : "SEARCH";
        if (IMAPModule::HoldsLineBreakOrNul(criteria)) {
            Refuse("IMAPSocket.SearchMailbox", verb, criteria,
                   QStringLiteral("search criteria cannot hold CR, LF or NUL."));
            return;
        }
        // A literal announcement at the end would make the server wait for bytes that never come.
        if (criteria.endsWith('}')) {
            // For "SUBJECT {12}", open is 8 and inside is "12", so it is refused; "{5+}" is
            // refused too; "FROM x}" has no "{" and "{}" has nothing inside, so both are sent.
            const qsizetype open = criteria.lastIndexOf('{');
            const QByteArray inside =
                open < 0 ? QByteArray() : criteria.mid(open + 1, criteria.size() - open - 2);
            if (!inside.isEmpty() && std::all_of(inside.begin(), inside.end(),
                                                 [](char c) { return (c >= '0' && c <= '9') || c == '+'; })) {
                Refuse("IMAPSocket.SearchMailbox", verb, criteria,
                       QStringLiteral("search criteria cannot end in a literal announcement."));
                return;
            }
        }
        UpdateStatus("SEARCH");
        // myUID is kept so that SearchSuccessful says whether the numbers found are UIDs.
        myUID = uid;
        // Plain Send, not SendSet: the criteria are never split, and the asked ranges of an
        // earlier set command stay as they were.
        Send(verb, {criteria});
    });
}

// --- completions ----------------------------------------------------------------------------

void IMAPSocket::ProcessListing(const IMAPResponsePtr& response) {
    Guard("IMAPSocket.ProcessListing", [&] {
        if (Failed(response))
            return;
        // myType is the listing type PerformList stored.
        emit ListingCompleted(myType);
    });
}

void IMAPSocket::ProcessFetch(const IMAPResponsePtr& response) {
    Guard("IMAPSocket.ProcessFetch", [&] {
        if (Failed(response))
            return;
        emit FetchCompleted();
    });
}

void IMAPSocket::ProcessStore(const IMAPResponsePtr& response) {
    Guard("IMAPSocket.ProcessStore", [&] {
        if (Failed(response))
            return;
        // The status set when the command was sent picks the event; any other status,
        // "RESTOREMESSAGE" among them, gives RestoreCompleted.
        if (myStatus == "STORE")
            emit StoreCompleted();
        else if (myStatus == "DELETEMESSAGE")
            emit DeleteCompleted();
        else
            emit RestoreCompleted();
    });
}

void IMAPSocket::ProcessCopy(const IMAPResponsePtr& response) {
    Guard("IMAPSocket.ProcessCopy", [&] {
        if (Failed(response))
            return;
        // myPath holds the target mailbox that PerformCopy stored.
        emit CopySuccessful(myPath);
    });
}

void IMAPSocket::ProcessSearch(const IMAPResponsePtr& response) {
    Guard("IMAPSocket.ProcessSearch", [&] {
        if (Failed(response))
            return;
        // mySearch goes out with the myUID that SearchMailbox stored.
        emit SearchSuccessful(mySearch, myUID);
    });
}
