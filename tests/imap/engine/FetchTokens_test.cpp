/*
 * Checks that FetchTokens, a flat reader of FETCH responses, accepts only plain answers, and that
 * a summary record made from its tokens equals one made from the element tree. Each Case holds the
 * response text with its literal announcements left in, plus the literal contents apart.
 * literalPlaces and wireOf rebuild the server bytes, and parsed feeds them with the flat switch on
 * or off. describe turns every field of the record into lines, so the two paths, and their log
 * output, compare line by line. A second test checks that a deferred flat answer builds its
 * elements on the first call that needs them, and matches the tree from then on.
 */
#include "imap/engine/FetchTokens.h"
#include "imap/engine/IMAPResponse.h"
#include "imap/records/MessageInfo.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"
#include "support/ResponseFeed.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>

namespace {

// The response text as the receive loop hands it on: literal announcements stay in the text,
// their contents come apart, in order.
struct Case {
    // Printed by PrintTo and turned into the test's name by the generator given to
    // INSTANTIATE_TEST_SUITE_P.
    const char* name;
    QByteArray text;
    // In the order their "{n}" announcements appear in text, where each n must equal the literal's
    // size.
    QList<QByteArray> literals;
    bool accepted;    // by the flat tokens
    bool readFlat;    // the summary record taken from the tokens, the elements never built
    QByteArray flags; // the record's flags; "null" when it has none
    int logLines;     // the same on both paths
};

// Makes gtest report a failing parameter by its name rather than dumping the struct's bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// Where each literal's "{" stands in the text.
QList<qsizetype> literalPlaces(const Case& c) {
    QList<qsizetype> at;
    // Each search starts after the previous announcement, so two literals of the same size map to
    // separate places; for kSubject, which is 24 bytes, the text is searched for "{24}".
    qsizetype from = 0;
    for (const QByteArray& literal : c.literals) {
        const QByteArray announcement = '{' + QByteArray::number(literal.size()) + '}';
        from = c.text.indexOf(announcement, from);
        at.append(from);
        from += announcement.size();
    }
    return at;
}

// The same response as server bytes: after each announcement CR LF and the literal's bytes.
QByteArray wireOf(const Case& c) {
    QByteArray wire;
    qsizetype from = 0;
    const QList<qsizetype> at = literalPlaces(c);
    for (qsizetype i = 0; i < at.size(); ++i) {
        // One past the announcement's "}"; for "INTERNALDATE {0}" with an empty literal the wire
        // reads "... INTERNALDATE {0}" CR LF, then ")" CR LF.
        const qsizetype end = c.text.indexOf('}', at[i]) + 1;
        wire += c.text.mid(from, end - from) + "\r\n" + c.literals[i];
        from = end;
    }
    return wire + c.text.mid(from) + "\r\n";
}

IMAPResponsePtr parsed(const QByteArray& wire, bool flat) {
    // The switch is global, so it is set back to on afterwards and a tree parse does not carry
    // into the next parse.
    IMAPResponse::SetFlatFetch(flat);
    IMAPResponsePtr response = ResponseFeed::One(wire);
    IMAPResponse::SetFlatFetch(true);
    return response;
}

QString describe(const MessageAddressPtr& address) {
    // A missing address prints "null", so an absent field and an empty one still render
    // differently.
    if (!address)
        return QStringLiteral("null");
    QString out = address->Text() + " <" + QString::fromLatin1(address->EmailAddress()) + "> " +
                  QString::number(address->Addresses().size());
    for (const MessageAddressPtr& m : address->Addresses())
        out += " [" + m->PersonalName() + "|" + QString::fromLatin1(m->Mailbox()) + "|" +
               QString::fromLatin1(m->Host()) + "]";
    return out;
}

// Every field of a summary record made from the response, one line each.
QStringList describe(const IMAPResponsePtr& response) {
    // The record is built the same way whether the response still holds flat tokens or already has
    // elements; this is what makes the two describe outputs comparable.
    const MessageInfo info(response);
    QStringList out{
        QStringLiteral("number %1 uid %2 size %3").arg(info.Number()).arg(info.UID()).arg(info.Size()),
        "internal " + QString::fromLatin1(info.InternalDate()) +
            (info.InternalDate().isNull() ? " (null)" : "")};
    // The flags line is always the third line of the output, which the test reads as value(2).
    if (const MessageFlagsPtr flags = info.Flags())
        out << "flags " + QString::fromLatin1(flags->Text()) + " " + QString::number(flags->Count());
    else
        out << "flags null";
    if (const MessageEnvelopePtr e = info.Envelope()) {
        out << "envelope " + QString::fromLatin1(e->Date()) + " | " + e->Subject() + " | " +
                   QString::fromLatin1(e->InReplyTo()) + " | " + QString::fromLatin1(e->MessageID());
        // All six address fields, in a fixed order, so a difference in any of them shows as a line
        // mismatch.
        for (const MessageAddressPtr& a : {e->FromAddress(), e->SenderAddress(), e->ReplyAddress(),
                                           e->ToAddress(), e->CCAddress(), e->BCCAddress()})
            out << "address " + describe(a);
    } else {
        out << "envelope null";
    }
    return out;
}

QString flagsLine(const QByteArray& flags) {
    if (flags == "null")
        return QStringLiteral("flags null");
    // The count is one more than the number of blanks, so "\Seen \Recent" gives 2 and an empty
    // flag list gives 0.
    return "flags " + QString::fromLatin1(flags) + " " +
           QString::number(flags.isEmpty() ? 0 : flags.count(' ') + 1);
}

// Fields in envelope order: date, subject, from, sender, reply-to, to, cc, bcc, in-reply-to and
// message-id.
const QByteArray kEnvelope = "ENVELOPE (\"Sat, 12 Dec 2026 09:08:07 +0000\" \"Hello\" "
                             "((\"Ann Smith\" NIL \"ann\" \"example.org\")) "
                             "((\"Ann Smith\" NIL \"ann\" \"example.org\")) "
                             "((\"Ann Smith\" NIL \"ann\" \"example.org\")) "
                             "((NIL NIL \"bob\" \"example.net\")) NIL NIL NIL \"<m1@example.org>\")";

// Bytes that would end or escape anything but a literal.
const QByteArray kSubject = "The \"final\" (draft) {3}\\";

// Repeats the count addresses in both the from and the to list; with 5000 the token stream runs
// far longer than any small case.
QByteArray manyAddresses(int count) {
    QByteArray people;
    for (int i = 0; i < count; ++i)
        people +=
            "(\"User " + QByteArray::number(i) + "\" NIL \"u" + QByteArray::number(i) + "\" \"example.org\")";
    return "* 18 FETCH (UID 18 FLAGS (\\Seen) ENVELOPE (NIL \"s\" (" + people + ") NIL NIL (" + people +
           ") NIL NIL NIL NIL))";
}

QByteArray nested(int lists) {
    // nested(2) gives "* 1 FETCH (UID 1 X-DEEP ((a)))"; with the data list's own parenthesis
    // counted, nested(n) opens n + 1 levels.
    return "* 1 FETCH (UID 1 X-DEEP " + QByteArray(lists, '(') + "a" + QByteArray(lists, ')') + ")";
}

// accepted and readFlat differ in two cases: tokens are taken for the unnamed group and for the
// two-part address, yet their records still come from built elements. logLines is nonzero only for
// the out-of-range numbers and the short address.
const Case cases[] = {
    {"plain listing answer",
     "* 12 FETCH (UID 345 FLAGS (\\Seen \\Recent) INTERNALDATE \"12-Dec-2026 09:08:07 +0000\" "
     "RFC822.SIZE 4286 " +
         kEnvelope + ")",
     {},
     true,
     true,
     "\\Seen \\Recent",
     0},
    {"address lists without blanks between them",
     "* 2 FETCH (UID 2 ENVELOPE (NIL \"s\" ((\"Ann\" NIL \"ann\" \"example.org\"))((\"Bob\" NIL \"bob\" "
     "\"example.net\")) NIL ((NIL NIL \"c\" \"example.com\")(NIL NIL \"d\" \"example.com\")) NIL NIL NIL "
     "NIL))",
     {},
     true,
     true,
     "null",
     0},
    {"literal subject",
     "* 3 FETCH (UID 3 ENVELOPE (\"Tue, 15 Jun 2021 05:37:52 +0000\" {" +
         QByteArray::number(kSubject.size()) +
         "} ((\"Ann\" NIL \"ann\" \"example.org\")) NIL NIL NIL NIL NIL NIL \"<m3@example.org>\"))",
     {kSubject},
     true,
     true,
     "null",
     0},
    {"date as a literal of no bytes", "* 3 FETCH (UID 3 INTERNALDATE {0})", {""}, true, true, "null", 0},
    {"empty list",
     "* 4 FETCH (UID 4 FLAGS () ENVELOPE (NIL NIL () () () () () () NIL NIL))",
     {},
     true,
     true,
     "",
     0},
    {"NIL in any letter case",
     "* 5 FETCH (UID 5 INTERNALDATE nil ENVELOPE (Nil NIL nIL NIL NIL nil NIL NIL NIL NiL))",
     {},
     true,
     true,
     "null",
     0},
    {"zero-length string",
     "* 6 FETCH (UID 6 INTERNALDATE \"\" ENVELOPE (\"\" \"\" NIL NIL NIL ((\"\" NIL \"\" \"\")) NIL NIL \"\" "
     "\"\"))",
     {},
     true,
     true,
     "null",
     0},
    {"escaped quote in a string", "* 7 FETCH (UID 7 INTERNALDATE \"a\\\"b\")", {}, false, false, "null", 0},
    {"doubled backslash in a word", "* 8 FETCH (UID 8 FLAGS (a\\\\b))", {}, false, false, "a\\b", 0},
    {"flag backslash kept", "* 9 FETCH (UID 9 FLAGS (\\Seen))", {}, true, true, "\\Seen", 0},
    {"section item BODY[HEADER]", "* 10 FETCH (UID 10 BODY[HEADER] NIL)", {}, false, false, "null", 0},
    {"double blank", "* 11 FETCH (UID 11  FLAGS ())", {}, false, false, "", 0},
    {"text after the data list", "* 12 FETCH (UID 12) x", {}, false, false, "null", 0},
    {"unclosed list", "* 13 FETCH (UID 13 FLAGS (\\Seen)", {}, false, false, "\\Seen", 0},
    {"nesting at the limit", nested(FetchTokens::MaxDepth - 1), {}, true, true, "null", 0},
    {"nesting past the limit", nested(FetchTokens::MaxDepth), {}, false, false, "null", 0},
    {"number past 32 bits", "* 4294967296 FETCH (UID 14)", {}, false, false, "null", 1},
    {"number past the signed range", "* 2147483648 FETCH (UID 14)", {}, false, false, "null", 1},
    {"lower-case fetch", "* 15 fetch (UID 15 FLAGS (\\Seen))", {}, false, false, "\\Seen", 0},
    {"unnamed group of items",
     "* 16 FETCH (UID 16 (" + kEnvelope + ") FLAGS (\\Seen))",
     {},
     true,
     false,
     "\\Seen",
     0},
    {"thousands of addresses, past every growth of the token buffer",
     manyAddresses(5000),
     {},
     true,
     true,
     "\\Seen",
     0},
    {"address of two parts",
     "* 17 FETCH (UID 17 ENVELOPE (NIL \"s\" ((\"Ann\" \"ann\")) NIL NIL NIL NIL NIL NIL NIL))",
     {},
     true,
     false,
     "null",
     2},
};

class FlatFetch : public testing::TestWithParam<Case> {};

TEST_P(FlatFetch, TakesOnlyPlainAnswersAndReadsThemAsTheTreeDoes) {
    const Case& c = GetParam();
    FetchTokens tokens;
    // On rejection Read must leave nothing behind, as the IsEmpty check below requires.
    EXPECT_EQ(tokens.Read(c.text, literalPlaces(c), c.literals), c.accepted);
    EXPECT_EQ(tokens.IsEmpty(), !c.accepted);

    // Each path's log lines, from the first byte to the last field read.
    const QByteArray wire = wireOf(c);
    LogCapture log;
    const IMAPResponsePtr flat = parsed(wire, true);
    // Checked before describe runs, since reading the record may replace the tokens with elements.
    ASSERT_EQ(flat->FlatFetch() != nullptr, c.accepted);
    const QStringList fromTokens = describe(flat);
    // Taken after describe, so it holds lines logged while parsing and while reading every field.
    const QStringList tokensLog = log.bodies();
    log.clear();
    const IMAPResponsePtr tree = parsed(wire, false);
    // With the switch off, no response may keep flat tokens.
    ASSERT_EQ(tree->FlatFetch(), nullptr);
    const QStringList fromTree = describe(tree);
    const QStringList treeLog = log.bodies();

    EXPECT_EQ(fromTokens, fromTree);
    EXPECT_EQ(tokensLog, treeLog);
    // Flat tokens that survive describe show the record was read from them; otherwise describe
    // made the response build its elements.
    EXPECT_EQ(flat->FlatFetch() != nullptr, c.readFlat) << "elements built";
    EXPECT_EQ(fromTree.value(2), flagsLine(c.flags));
    EXPECT_EQ(treeLog.size(), c.logLines) << treeLog.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Answers, FlatFetch, testing::ValuesIn(cases), [](const auto& info) {
    // Parameter names must be letters, digits or underscores, so "lower-case fetch" becomes
    // "lower_case_fetch".
    std::string name = info.param.name;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
});

// A render of the elements: kind and text of each, lists in brackets.
QByteArray render(IMAPAtom& atom) {
    QByteArray out;
    for (const IMAPAtomPtr& child : atom.Children()) {
        // Kinds print as their integer values, so two renders match only if kind and text agree
        // child by child.
        out += ' ' + QByteArray::number(int(child->kind())) + ':' + child->Text();
        if (child->kind() == IMAPAtom::Kind::List || child->kind() == IMAPAtom::Kind::Section)
            out += '(' + render(*child) + ')';
    }
    return out;
}

TEST(FlatFetch, DeferredAnswerBuildsItsElementsWhenFirstAsked) {
    const Case& c = cases[0];
    // Two responses in one stream; the second carries a literal, so building elements must also
    // consume the literal bytes.
    const QByteArray wire = wireOf(c) + wireOf(cases[2]);
    const QList<std::pair<const char*, std::function<QByteArray(IMAPResponse&)>>> firstAsks = {
        {"Count", [](IMAPResponse& r) { return QByteArray::number(r.Count()); }},
        {"Pop of the data list", [](IMAPResponse& r) { return '(' + render(*r.Pop()) + ')'; }},
        {"Text", [](IMAPResponse& r) { return r.Text(); }},
        {"Fields", [](IMAPResponse& r) { return r.Fields().join('|'); }},
    };
    // Each way of asking is tried on freshly parsed responses, so it is always the first call on a
    // deferred answer.
    for (const auto& [what, ask] : firstAsks) {
        SCOPED_TRACE(what);
        IMAPResponse::SetFlatFetch(false);
        const QList<IMAPResponsePtr> tree = ResponseFeed::All(wire);
        IMAPResponse::SetFlatFetch(true);
        const QList<IMAPResponsePtr> flat = ResponseFeed::All(wire);
        ASSERT_EQ(flat.size(), 2);
        ASSERT_EQ(tree.size(), 2);
        for (qsizetype i = 0; i < 2; ++i) {
            LogCapture log;
            // Still deferred before the ask; after it, FlatFetch must be null, meaning the ask
            // built the elements.
            ASSERT_NE(flat[i]->FlatFetch(), nullptr);
            EXPECT_EQ(ask(*flat[i]), ask(*tree[i]));
            EXPECT_EQ(flat[i]->FlatFetch(), nullptr);
            EXPECT_EQ(render(*flat[i]), render(*tree[i]));
            EXPECT_EQ(flat[i]->Count(), tree[i]->Count());
            EXPECT_EQ(flat[i]->Number(), tree[i]->Number());
            EXPECT_EQ(flat[i]->Key(), tree[i]->Key());
            // Building elements late must log nothing more than the tree parse did.
            EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
        }
    }
}

} // namespace
