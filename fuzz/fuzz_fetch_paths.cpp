// Reads every response twice, once with plain FETCH answers kept as flat tokens and once with
// the element tree built at once, and demands the same classification, the same summary
// record, the same elements and the same log lines from both. A difference is printed with
// both sides and the run aborted.
#include "support/ResponseFeed.h"

#include "imap/records/MessageInfo.h"
#include "platform/SystemLog.h"

#include <QByteArray>
#include <QStringList>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Filled by the sink set in LLVMFuzzerInitialize. logged() clears it before a step and swaps it
// out afterwards, so each step's lines are compared on their own.
QStringList logLines;

// Used as the log clock so that lines written during the two passes can only differ in content,
// never in timestamp.
QDateTime fixedNow() {
    return QDateTime(QDate(2026, 12, 12), QTime(9, 8, 7));
}

// Bytes in brackets with anything unprintable escaped; a null array is told apart from "".
QString shown(const QByteArray& bytes) {
    // A null array prints as null and an empty one as [], so the two never compare equal.
    if (bytes.isNull())
        return QStringLiteral("null");
    QString out = QStringLiteral("[");
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        // The backslash is escaped as well, so input bytes such as "\x41" cannot look the same as
        // an escaped byte. A line feed shows as \x0a.
        if (u >= 0x20 && u < 0x7f && c != '\\')
            out += QLatin1Char(c);
        else
            out += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
    }
    return out + QLatin1Char(']');
}

// A null string prints as null. Any other string is shown by its UTF-8 bytes.
QString shown(const QString& text) {
    return text.isNull() ? QStringLiteral("null") : shown(text.toUtf8());
}

void describeAddress(QStringList& out, const char* field, const MessageAddressPtr& address) {
    if (!address) {
        out << QStringLiteral("%1 null").arg(QLatin1String(field));
        return;
    }
    // One line for the address, then one line for each member. A null member is written as such
    // and never dereferenced.
    out << QStringLiteral("%1 text=%2 email=%3 members=%4")
               .arg(QLatin1String(field), shown(address->Text()), shown(address->EmailAddress()))
               .arg(address->Addresses().size());
    for (const MessageAddressPtr& member : address->Addresses()) {
        if (!member)
            out << QStringLiteral("  member null");
        else
            out << QStringLiteral("  member name=%1 mailbox=%2 host=%3")
                       .arg(shown(member->PersonalName()), shown(member->Mailbox()), shown(member->Host()));
    }
}

void describeRecord(QStringList& out, const MessageInfo& info) {
    const double size = info.Size();
    // NaN is printed as "nan", and any other size is printed with 17 significant digits. That is
    // enough for any difference between two doubles to survive into the compared text.
    out << QStringLiteral("record number=%1 uid=%2 size=%3 internal=%4")
               .arg(info.Number())
               .arg(info.UID())
               .arg(std::isnan(size) ? QStringLiteral("nan") : QString::number(size, 'g', 17))
               .arg(shown(info.InternalDate()));
    if (const MessageFlagsPtr flags = info.Flags())
        out << QStringLiteral("flags %1 count=%2").arg(shown(flags->Text())).arg(flags->Count());
    else
        out << QStringLiteral("flags null");
    const MessageEnvelopePtr envelope = info.Envelope();
    if (!envelope) {
        out << QStringLiteral("envelope null");
        return;
    }
    out << QStringLiteral("envelope date=%1 subject=%2 in-reply-to=%3 message-id=%4")
               .arg(shown(envelope->Date()), shown(envelope->Subject()), shown(envelope->InReplyTo()),
                    shown(envelope->MessageID()));
    describeAddress(out, "from", envelope->FromAddress());
    describeAddress(out, "sender", envelope->SenderAddress());
    describeAddress(out, "reply-to", envelope->ReplyAddress());
    describeAddress(out, "to", envelope->ToAddress());
    describeAddress(out, "cc", envelope->CCAddress());
    describeAddress(out, "bcc", envelope->BCCAddress());
}

// The elements as the tree holds them, kinds and texts, without taking any.
void render(QByteArray& out, IMAPAtom& atom) {
    // Each child is written as its kind number and its viewed bytes. The walk descends only into
    // List and Section children, and a null child is marked rather than followed.
    for (const IMAPAtomPtr& child : atom.Children()) {
        if (!child) {
            out += " <null>";
            continue;
        }
        out +=
            ' ' + QByteArray::number(int(child->kind())) + ':' + shown(child->View().toByteArray()).toUtf8();
        if (child->kind() == IMAPAtom::Kind::List || child->kind() == IMAPAtom::Kind::Section) {
            out += '(';
            render(out, *child);
            out += ')';
        }
    }
}

QStringList describeElements(IMAPResponse& response) {
    QByteArray tree;
    render(tree, response);
    return {QStringLiteral("text=%1 count=%2").arg(shown(response.Text())).arg(response.Count()),
            QStringLiteral("elements%1").arg(QString::fromUtf8(tree))};
}

// What a response says of itself before anything reads its elements.
QStringList describeHead(const IMAPResponse& response) {
    return {QStringLiteral("untagged=%1 tagged=%2 continuation=%3 tag=%4 key=%5 number=%6")
                .arg(response.IsUntagged())
                .arg(response.IsTagged())
                .arg(response.IsContinuation())
                .arg(shown(response.Tag()), shown(response.Key()))
                .arg(response.Number()),
            QStringLiteral("incomplete=%1 refused=%2 length=%3")
                .arg(response.Incomplete())
                .arg(response.Refused())
                .arg(response.Length())};
}

// The log lines written while `step` ran.
template <typename Step> QStringList logged(Step&& step) {
    // Not reentrant: a nested call would clear the lines of the outer step.
    logLines.clear();
    step();
    QStringList lines;
    lines.swap(logLines);
    return lines;
}

// Prints both sides and aborts on the first mismatch. An index of -1 marks a check that covers the
// whole input rather than one response.
void demandSame(const char* what, const QByteArray& wire, qsizetype index, const QStringList& flat,
                const QStringList& tree) {
    if (flat == tree)
        return;
    std::fprintf(
        stderr,
        "fetch paths differ in %s of response %lld\ninput: %s\n--- flat path\n%s\n--- tree path\n%s\n", what,
        static_cast<long long>(index), qPrintable(shown(wire)), qPrintable(flat.join(QLatin1Char('\n'))),
        qPrintable(tree.join(QLatin1Char('\n'))));
    std::abort();
}

QList<IMAPResponsePtr> cut(const QByteArray& wire, bool flat, QStringList& log) {
    // The mode is global. It is set for this feed and then put back to flat, so each call starts
    // and ends in flat mode.
    IMAPResponse::SetFlatFetch(flat);
    QList<IMAPResponsePtr> responses;
    log = logged([&] { responses = ResponseFeed::All(wire, 64); });
    IMAPResponse::SetFlatFetch(true);
    return responses;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SystemLog::SetSyslogEnabled(false);
    SystemLog::SetClock(fixedNow);
    SystemLog::SetSink([](const QString& line) { logLines.append(line); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray wire(reinterpret_cast<const char*>(data), qsizetype(size));
    QStringList flatLog;
    QStringList treeLog;
    // The flat pass runs first and the tree pass second. Both cut the same bytes with the same
    // limit of 64.
    const QList<IMAPResponsePtr> flat = cut(wire, true, flatLog);
    const QList<IMAPResponsePtr> tree = cut(wire, false, treeLog);
    demandSame("the log of cutting", wire, -1, flatLog, treeLog);
    demandSame("the number of responses", wire, -1, {QString::number(flat.size())},
               {QString::number(tree.size())});

    // flat[i] and tree[i] are both valid here because the count check above aborts whenever the
    // two lists differ in size.
    for (qsizetype i = 0; i < flat.size(); ++i) {
        IMAPResponse& f = *flat[i];
        IMAPResponse& t = *tree[i];
        demandSame("the classification", wire, i, describeHead(f), describeHead(t));

        // The tree path's elements as they stand before its record takes the data list.
        QStringList treeBefore;
        const QStringList treeBeforeLog = logged([&] { treeBefore = describeElements(t); });

        QStringList flatRecord;
        QStringList treeRecord;
        // Each record is built from its own path's response, and the log lines of the build are
        // appended to its description before the two are compared.
        const QStringList flatRecordLog = logged([&] { describeRecord(flatRecord, MessageInfo(flat[i])); });
        const QStringList treeRecordLog = logged([&] { describeRecord(treeRecord, MessageInfo(tree[i])); });
        demandSame("the record and its log", wire, i, flatRecord + flatRecordLog, treeRecord + treeRecordLog);

        // A record read from the tokens leaves the data list in place, where the element walk
        // takes it: the elements then match those before the walk.
        const bool readFlat = f.FlatFetch() != nullptr;
        QStringList flatElements;
        const QStringList flatElementsLog = logged([&] { flatElements = describeElements(f); });
        QStringList treeElements = treeBefore;
        QStringList treeElementsLog = treeBeforeLog;
        // If the flat response still holds its tokens, the tree side is compared from its snapshot
        // taken before the record. Otherwise both sides are described after their records.
        if (!readFlat)
            treeElementsLog = logged([&] { treeElements = describeElements(t); });
        demandSame("the elements", wire, i, flatElements + flatElementsLog, treeElements + treeElementsLog);
    }
    // Runs once per input, after every record of both passes has been compared.
    MessageAddress::ForgetRecentTexts();
    return 0;
}
