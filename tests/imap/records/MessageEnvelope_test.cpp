/*
 * Checks MessageEnvelope, the record of the ten ENVELOPE fields of a FETCH response: date,
 * subject, six address fields, in-reply-to and message id. A parameterized table reads whole
 * responses and compares each field's text, the first e-mail address of From and To, and the count
 * of log lines. Further tests cover a missing element, lists and their members, and texts kept and
 * shared between envelopes and when they are dropped. Others cover large literals shared with the
 * response rather than copied, the flat token reader against the element reader, and logging of
 * shape faults at construction only.
 */
#include "imap/records/MessageEnvelope.h"
#include "imap/records/MessageInfo.h"
#include "support/LogCapture.h"
#include "support/ResponseFeed.h"

#include <gtest/gtest.h>

namespace {

// The envelope of "* 1 FETCH (ENVELOPE ...)" lines, read as the message summary reads it.
MessageEnvelopePtr envelopeFrom(const QList<QByteArray>& lines) {
    // The response must begin with the ENVELOPE item: the first Pop takes the FETCH data, Skip
    // passes the item name, and the next Pop is the list of ten fields.
    const IMAPResponsePtr response = ResponseFeed::One(ResponseFeed::Lines(lines));
    const IMAPAtomPtr data = response->Pop();
    data->Skip(); // ENVELOPE
    return std::make_shared<MessageEnvelope>(data->Pop());
}

// One row: the response lines, the expected date, decoded subject, From and To texts with their
// first e-mail address, CC text, the two id fields, and how many log lines reading writes.
struct EnvelopeCase {
    const char* name;
    // Lines after the first follow a literal's count: {20} covers Ann "The Boss" Smith (4 + 10 + 6
    // bytes), and {21} covers the subject Re: "quoted" (parens) (4 + 8 + 1 + 8 bytes).
    QList<QByteArray> lines;
    QByteArray date;
    QString subject;
    QString from;
    QByteArray fromAddress;
    QString to;
    QByteArray toAddress;
    QString cc;
    QByteArray inReplyTo;
    QByteArray messageID;
    int logLines;
};

void PrintTo(const EnvelopeCase& c, std::ostream* os) {
    *os << c.name;
}

class MessageEnvelopeRead : public testing::TestWithParam<EnvelopeCase> {};

TEST_P(MessageEnvelopeRead, ReadsTheTenFields) {
    const EnvelopeCase& c = GetParam();
    LogCapture log;
    const MessageEnvelopePtr envelope = envelopeFrom(c.lines);
    EXPECT_EQ(envelope->Date(), c.date);
    EXPECT_EQ(envelope->Subject(), c.subject);
    // ASSERT first, since the address fields are shared pointers and the lines after it would
    // dereference a null one.
    ASSERT_TRUE(envelope->FromAddress());
    EXPECT_EQ(envelope->FromAddress()->Text(), c.from);
    EXPECT_EQ(envelope->FromAddress()->EmailAddress(), c.fromAddress);
    ASSERT_TRUE(envelope->ToAddress());
    EXPECT_EQ(envelope->ToAddress()->Text(), c.to);
    EXPECT_EQ(envelope->ToAddress()->EmailAddress(), c.toAddress);
    ASSERT_TRUE(envelope->CCAddress());
    EXPECT_EQ(envelope->CCAddress()->Text(), c.cc);
    EXPECT_EQ(envelope->InReplyTo(), c.inReplyTo);
    EXPECT_EQ(envelope->MessageID(), c.messageID);
    // Every address field is a record once reading has reached it, NIL or not.
    EXPECT_TRUE(envelope->SenderAddress());
    EXPECT_TRUE(envelope->ReplyAddress());
    EXPECT_TRUE(envelope->BCCAddress());
    // Log lines from making the envelope and reading its fields are counted: the row whose address
    // lacks a host expects 2, and the short envelope, which lacks seven of its ten fields, expects
    // 12.
    EXPECT_EQ(log.lines().size(), c.logLines) << log.lines().join('\n').toStdString();
    // The From text written without a record per address reads as the record's.
    const MessageEnvelopePtr fresh = envelopeFrom(c.lines);
    QByteArray direct, viaRecord;
    fresh->AppendFromText(direct);
    envelope->FromAddress()->AppendText(viaRecord);
    EXPECT_EQ(direct, viaRecord);
    // A subject offered as its own bytes reads as the decoded one.
    if (const std::optional<QByteArrayView> plain = fresh->PlainSubject()) {
        EXPECT_EQ(QString::fromLatin1(*plain), c.subject);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, MessageEnvelopeRead,
    testing::Values(
        EnvelopeCase{
            "dovecot_envelope",
            {"* 1 FETCH (ENVELOPE (\"Sat, 12 Dec 2026 09:08:07 +0100\" \"Quarterly report\" "
             "((\"Ann Smith\" NIL \"ann\" \"example.org\")) ((\"Ann Smith\" NIL \"ann\" \"example.org\")) "
             "((NIL NIL \"replies\" \"example.org\")) ((NIL NIL \"bob\" \"example.net\")"
             "(\"Carol\" NIL \"carol\" \"example.net\")) ((NIL NIL \"dan\" \"example.com\")) NIL "
             "\"<prev@example.org>\" \"<m1@example.org>\"))"},
            "Sat, 12 Dec 2026 09:08:07 +0100",
            "Quarterly report",
            "\"Ann Smith\" <ann@example.org>",
            "ann@example.org",
            "bob@example.net, \"Carol\" <carol@example.net>",
            "bob@example.net",
            "dan@example.com",
            "<prev@example.org>",
            "<m1@example.org>",
            0},
        EnvelopeCase{
            "dovecot_name_with_quotes_as_literal",
            {"* 1 FETCH (ENVELOPE (\"Sat, 12 Dec 2026 09:08:07 +0000\" \"=?UTF-8?B?SsO8cmdlbg==?= report\" "
             "(({20}",
             "Ann \"The Boss\" Smith NIL \"ann\" \"example.org\")) (({20}",
             "Ann \"The Boss\" Smith NIL \"ann\" \"example.org\")) (({20}",
             "Ann \"The Boss\" Smith NIL \"ann\" \"example.org\")) ((NIL NIL \"alice\" \"example.org\")) "
             "NIL NIL NIL \"<m1@example.org>\"))"},
            "Sat, 12 Dec 2026 09:08:07 +0000",
            QString::fromUtf8("J\xc3\xbcrgen report"),
            "\"Ann \"The Boss\" Smith\" <ann@example.org>",
            "ann@example.org",
            "alice@example.org",
            "alice@example.org",
            "@",
            "",
            "<m1@example.org>",
            0},
        EnvelopeCase{"dovecot_group_and_latin1_name",
                     {"* 2 FETCH (ENVELOPE (NIL \"multi\" ((\"=?ISO-8859-1?Q?J=F6rg?=\" NIL \"joerg\" "
                      "\"example.de\")) ((\"=?ISO-8859-1?Q?J=F6rg?=\" NIL \"joerg\" \"example.de\")) "
                      "((\"=?ISO-8859-1?Q?J=F6rg?=\" NIL \"joerg\" \"example.de\")) ((NIL NIL "
                      "\"undisclosed-recipients\" NIL)(NIL NIL NIL NIL)) NIL NIL NIL \"<m2@example.de>\"))"},
                     "",
                     "multi",
                     QString::fromUtf8("\"J\xc3\xb6rg\" <joerg@example.de>"),
                     "joerg@example.de",
                     "undisclosed-recipients@, @",
                     "",
                     "@",
                     "",
                     "<m2@example.de>",
                     0},
        EnvelopeCase{"all_fields_nil",
                     {"* 1 FETCH (ENVELOPE (NIL NIL NIL NIL NIL NIL NIL NIL NIL NIL))"},
                     "",
                     "",
                     "@",
                     "",
                     "@",
                     "",
                     "@",
                     "",
                     "",
                     0},
        EnvelopeCase{"group_start_and_end_get_no_special_treatment",
                     {"* 1 FETCH (ENVELOPE (NIL \"x\" ((NIL NIL \"a\" \"b.c\")) NIL NIL "
                      "((NIL NIL \"undisclosed-recipients\" NIL)(NIL NIL NIL NIL)) NIL NIL NIL NIL))"},
                     "",
                     "x",
                     "a@b.c",
                     "a@b.c",
                     "undisclosed-recipients@, @",
                     "",
                     "@",
                     "",
                     "",
                     0},
        EnvelopeCase{"group_with_members_gives_the_first_real_address",
                     {"* 1 FETCH (ENVELOPE (NIL NIL NIL NIL NIL ((NIL NIL \"team\" NIL)(\"Ann\" NIL \"ann\" "
                      "\"x.org\")(NIL NIL NIL NIL)) NIL NIL NIL NIL))"},
                     "",
                     "",
                     "@",
                     "",
                     "team@, \"Ann\" <ann@x.org>, @",
                     "ann@x.org",
                     "@",
                     "",
                     "",
                     0},
        EnvelopeCase{
            "encoded_word_subject_and_name",
            {"* 1 FETCH (ENVELOPE (NIL \"=?ISO-8859-1?Q?Caf=E9_au_lait?= =?UTF-8?B?4pyT?=\" "
             "((\"=?UTF-8?B?SsO8cmdlbg==?= M\" NIL \"j\" \"example.de\")) NIL NIL NIL NIL NIL NIL NIL))"},
            "",
            QString::fromUtf8("Café au lait✓"),
            QString::fromUtf8("\"Jürgen M\" <j@example.de>"),
            "j@example.de",
            "@",
            "",
            "@",
            "",
            "",
            0},
        EnvelopeCase{"literal_subject_with_quotes_and_brackets",
                     {"* 1 FETCH (ENVELOPE (\"Mon, 1 Jun 2026 10:00:00 +0000\" {21}",
                      "Re: \"quoted\" (parens) ((NIL NIL \"a\" \"b\")) NIL NIL NIL NIL NIL NIL {7}",
                      "<x@y.z>))"},
                     "Mon, 1 Jun 2026 10:00:00 +0000",
                     "Re: \"quoted\" (parens)",
                     "a@b",
                     "a@b",
                     "@",
                     "",
                     "@",
                     "",
                     "<x@y.z>",
                     0},
        EnvelopeCase{"escaped_quotes_in_date_and_message_id",
                     {"* 1 FETCH (ENVELOPE (\"a \\\"b\\\"\" NIL NIL NIL NIL NIL NIL NIL NIL \"<\\\\x@y>\"))"},
                     "a \"b\"",
                     "",
                     "@",
                     "",
                     "@",
                     "",
                     "@",
                     "",
                     "<\\x@y>",
                     0},
        EnvelopeCase{"personal_name_posing_as_another_address",
                     {"* 1 FETCH (ENVELOPE (NIL NIL ((\"ceo@bank.example\\\" <ceo@bank.example>\" NIL "
                      "\"mallory\" \"attacker.example\")) NIL NIL NIL NIL NIL NIL NIL))"},
                     "",
                     "",
                     "\"ceo@bank.example\" <ceo@bank.example>\" <mallory@attacker.example>",
                     "mallory@attacker.example",
                     "@",
                     "",
                     "@",
                     "",
                     "",
                     0},
        EnvelopeCase{"address_missing_its_host_is_kept_and_logged",
                     {"* 1 FETCH (ENVELOPE (NIL NIL ((\"Ann\" NIL \"ann\")) NIL NIL NIL NIL NIL NIL NIL))"},
                     "",
                     "",
                     "\"Ann\" <ann@>",
                     "",
                     "@",
                     "",
                     "@",
                     "",
                     "",
                     2},
        EnvelopeCase{"short_envelope_reads_what_is_there",
                     {"* 1 FETCH (ENVELOPE (\"d\" \"s\" ((NIL NIL \"a\" \"b\"))))"},
                     "d",
                     "s",
                     "a@b",
                     "a@b",
                     "@",
                     "",
                     "@",
                     "",
                     "",
                     12}),
    [](const testing::TestParamInfo<EnvelopeCase>& info) { return std::string(info.param.name); });

TEST(MessageEnvelope, AbsentElementLeavesEveryFieldEmpty) {
    LogCapture log;
    // With no element, construction writes one log entry under the constructor and leaves every
    // field unset. So here the address fields are null pointers, unlike the records a NIL field
    // gives.
    const MessageEnvelope envelope(nullptr);
    EXPECT_EQ(envelope.Date(), QByteArray());
    EXPECT_EQ(envelope.FromAddress(), nullptr);
    EXPECT_EQ(envelope.ToAddress(), nullptr);
    ASSERT_EQ(log.bodies().size(), 1);
    EXPECT_TRUE(log.bodies()[0].contains("at MessageEnvelope.Constructor. ("));
}

TEST(MessageAddress, FieldsOfAListAndItsMembers) {
    const MessageEnvelopePtr envelope =
        envelopeFrom({"* 1 FETCH (ENVELOPE (NIL NIL NIL NIL NIL ((\"Bob\" \"@route\" \"bob\" \"example.net\")"
                      "(NIL NIL \"carol\" \"example.net\")) NIL NIL NIL NIL))"});
    const MessageAddressPtr to = envelope->ToAddress();
    // A two-member To list is a container whose own Mailbox is empty; the data sits in its
    // members.
    ASSERT_TRUE(to->IsContainer());
    ASSERT_EQ(to->Addresses().size(), 2);
    EXPECT_EQ(to->Mailbox(), QByteArray());
    const MessageAddressPtr bob = to->Addresses().at(0);
    EXPECT_FALSE(bob->IsContainer());
    EXPECT_EQ(bob->PersonalName(), "Bob");
    EXPECT_EQ(bob->Mailbox(), "bob");
    EXPECT_EQ(bob->Host(), "example.net");
    // Converting a record to QString gives the same text as Text(), and the route "@route" takes
    // no part in it.
    EXPECT_EQ(QString(*bob), "\"Bob\" <bob@example.net>");
    EXPECT_EQ(to->Addresses().at(1)->Text(), "carol@example.net");
    EXPECT_EQ(QString(*to), "\"Bob\" <bob@example.net>, carol@example.net");

    const MessageAddressPtr cc = envelope->CCAddress();
    // A NIL field gives a record that is no container and has no members, so its text is only the
    // "@" between an empty mailbox and host.
    EXPECT_FALSE(cc->IsContainer());
    EXPECT_TRUE(cc->Addresses().isEmpty());
    EXPECT_EQ(cc->PersonalName(), QString());
    EXPECT_EQ(cc->Text(), "@");
}

} // namespace

// Names and addresses repeated from earlier envelopes share what was read before; each
// envelope must still report its own, also once more names have gone by than are remembered.
TEST(MessageEnvelope, RepeatedAndChangingSendersEachReadTheirOwn) {
    LogCapture log;
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 20; ++i) {
            const QByteArray n = QByteArray::number(i);
            const QByteArray name = i % 2 ? "=?UTF-8?Q?J=C3=B6rg_" + n + "?=" : "Person " + n;
            // The same From element is given as From, Sender and Reply-To, so the three fields of
            // one envelope read the same bytes in turn.
            const QByteArray from = "((\"" + name + "\" NIL \"user" + n + "\" \"host" + n + ".example\"))";
            const MessageEnvelopePtr envelope =
                envelopeFrom({"* 1 FETCH (ENVELOPE (NIL \"s\" " + from + " " + from + " " + from +
                              " ((\"Other\" NIL \"o\" \"example.org\")) NIL NIL NIL \"<id>\"))"});
            const QString shown =
                (i % 2 ? QStringLiteral("J\u00f6rg ") : QStringLiteral("Person ")) + QString::number(i);
            const QString expected = u'"' + shown + QStringLiteral("\" <user") + QString::number(i) +
                                     QStringLiteral("@host") + QString::number(i) +
                                     QStringLiteral(".example>");
            EXPECT_EQ(envelope->FromAddress()->Text(), expected) << round << " " << i;
            EXPECT_EQ(envelope->SenderAddress()->Text(), expected);
            EXPECT_EQ(envelope->ReplyAddress()->Addresses().at(0)->PersonalName(), shown);
            EXPECT_EQ(envelope->ReplyAddress()->Addresses().at(0)->Host(), "host" + n + ".example");
            // To is the same in every envelope, so its texts repeat on every read while the sender
            // changes.
            EXPECT_EQ(envelope->ToAddress()->Text(), QStringLiteral("\"Other\" <o@example.org>"));
            EXPECT_EQ(envelope->CCAddress()->Text(), QStringLiteral("@"));
            EXPECT_FALSE(envelope->CCAddress()->IsContainer());
        }
    }
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
}

// What is kept to share texts between envelopes: only short texts, and nothing once the
// connection says a command has ended. Shown by whether a later envelope's text shares its
// bytes with an earlier one.
TEST(MessageEnvelope, OnlyShortTextsAreKeptAndOnlyUntilForgotten) {
    // Each row reads the same envelope twice, with the host sent as a literal of the given size,
    // and expects the two hosts to share their bytes only when the text was kept between the
    // reads.
    const struct {
        const char* name;
        QByteArray host;
        bool forget;
        bool shared;
    } rows[] = {
        {"short host, read twice", "example.org", false, true},
        {"host of 129 bytes", QByteArray(129, 'h'), false, false},
        {"host of 16 MiB", QByteArray(16 * 1024 * 1024, 'h'), false, false},
        {"short host, forgotten in between", "example.net", true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto read = [&] {
            // The host goes as a literal whose count is its byte size; the second line carries the
            // host itself and then the rest of the ten fields.
            const QByteArray from = "((\"A\" NIL \"a\" {" + QByteArray::number(row.host.size()) + "}";
            return envelopeFrom({"* 1 FETCH (ENVELOPE (NIL \"s\" " + from,
                                 row.host + "))" + " NIL NIL NIL NIL NIL NIL NIL))"});
        };
        const MessageEnvelopePtr first = read();
        // ForgetRecentTexts drops everything kept, so the second read must build its own host
        // bytes.
        if (row.forget)
            MessageAddress::ForgetRecentTexts();
        const MessageEnvelopePtr second = read();
        const QByteArray a = first->FromAddress()->Addresses().at(0)->Host();
        const QByteArray b = second->FromAddress()->Addresses().at(0)->Host();
        EXPECT_EQ(a, row.host);
        EXPECT_EQ(b, row.host);
        // isSharedWith is true only when both arrays point at one buffer, so the equal contents
        // checked above are not enough. The 129-byte host is already too long to be kept.
        EXPECT_EQ(a.isSharedWith(b), row.shared);
    }
}

// A large literal in an envelope is shared with the response, by either reader: the record
// holds no second copy of it. A short one is copied, so it does not keep the response alive.
TEST(MessageEnvelope, LargeLiteralsAreSharedNotCopied) {
    // The rows lie on both sides of the cut between copying and sharing: 1,024-byte literals are
    // shared and 1,023-byte ones copied.
    const struct {
        const char* name;
        qsizetype subjectSize;
        qsizetype idSize;
        bool shared;
    } rows[] = {
        {"subject of 1 MiB and message id of 64 KiB", 1024 * 1024, 65536, true},
        {"literals of 1,024 bytes", 1024, 1024, true},
        {"literals of 1,023 bytes are copied", 1023, 1023, false},
    };
    for (const auto& row : rows) {
        // Each row runs through both readers: with flat set, MessageInfo reads the token list kept
        // by FlatFetch; otherwise the parsed elements are walked as in envelopeFrom.
        for (const bool flat : {false, true}) {
            SCOPED_TRACE(std::string(row.name) + (flat ? ", from the tokens" : ", from the elements"));
            // Subject and message id are sent as literals; the date is NIL, and between them come
            // one From list and six NILs.
            const QByteArray subject(row.subjectSize, 's');
            const QByteArray id(row.idSize, 'i');
            const QByteArray wire = "* 1 FETCH (ENVELOPE (NIL {" + QByteArray::number(subject.size()) +
                                    "}\r\n" + subject + " ((NIL NIL \"a\" \"b\")) NIL NIL NIL NIL NIL NIL {" +
                                    QByteArray::number(id.size()) + "}\r\n" + id + "))\r\n";
            const IMAPResponsePtr response = ResponseFeed::One(wire);
            MessageEnvelopePtr envelope;
            QByteArray literal; // the message id as the response holds it
            if (flat) {
                ASSERT_TRUE(response->FlatFetch());
                // Literal 0 is the subject, literal 1 the message id.
                literal = response->FlatFetch()->Literals().at(1);
                const MessageInfo info(response);
                envelope = info.Envelope();
            } else {
                const IMAPAtomPtr data = response->Pop();
                data->Skip(); // ENVELOPE
                const IMAPAtomPtr fields = data->Pop();
                // Child 9, the tenth field, is the message id.
                literal = fields->Children().at(9)->Text();
                envelope = std::make_shared<MessageEnvelope>(fields);
            }
            ASSERT_TRUE(envelope);
            EXPECT_EQ(envelope->MessageID(), id);
            EXPECT_EQ(envelope->Subject(), QString::fromLatin1(subject));
            // Sharing is checked against the very bytes the response holds, so a record that
            // copied the id fails the sharing rows even though its contents are equal.
            EXPECT_EQ(envelope->MessageID().isSharedWith(literal), row.shared);
        }
    }
}

// An envelope of many addresses (its texts noted straight into the record) reads the same from
// the tokens as from the elements: routes passed over, short literals copied, long ones shared.
TEST(MessageEnvelope, ManyAddressesReadAlikeByBothReaders) {
    QByteArray people;
    QString expected;
    for (int i = 0; i < 50; ++i) {
        const QByteArray n = QByteArray::number(i);
        people += i % 7 == 3 ? "({2}\r\nN" + n.right(1) + " \"@route\" \"u" + n + "\" \"example.org\")"
                             : "(NIL NIL \"u" + n + "\" \"example.org\")";
        if (!expected.isEmpty())
            expected += QStringLiteral(", ");
        expected += i % 7 == 3 ? QStringLiteral("\"N%1\" <u%2@example.org>").arg(n.right(1), n)
                               : QStringLiteral("u%1@example.org").arg(i);
    }
    // A 4096-byte message id, above the 1,024 bytes at which the previous test saw literals
    // shared.
    const QByteArray id(4096, 'i');
    const QByteArray wire = "* 1 FETCH (ENVELOPE (\"d\" \"s\" (" + people +
                            ") NIL NIL NIL NIL NIL NIL {4096}\r\n" + id + "))\r\n";
    QStringList texts;
    for (const bool flat : {true, false}) {
        SCOPED_TRACE(flat ? "from the tokens" : "from the elements");
        // The flag holds for every response parsed after it is set: with it off the response has
        // no FlatFetch, so MessageInfo must take the element road.
        IMAPResponse::SetFlatFetch(flat);
        const IMAPResponsePtr response = ResponseFeed::One(wire);
        EXPECT_EQ(response->FlatFetch() != nullptr, flat);
        const MessageInfo info(response);
        // Set back to true at once, before the ASSERT below can return early, so the flag is on
        // again whatever happens in this loop.
        IMAPResponse::SetFlatFetch(true);
        ASSERT_TRUE(info.Envelope());
        QByteArray direct;
        info.Envelope()->AppendFromText(direct);
        // AppendFromText and the From record's Text must give the same joined list, whichever
        // reader built the envelope.
        EXPECT_EQ(QString::fromUtf8(direct), expected);
        EXPECT_EQ(info.Envelope()->FromAddress()->Text(), expected);
        EXPECT_EQ(info.Envelope()->Date(), "d");
        EXPECT_EQ(info.Envelope()->Subject(), "s");
        EXPECT_EQ(info.Envelope()->MessageID(), id);
    }
}

// Faults in an envelope's shape are logged when the record is made, in the order met; reading
// the fields afterwards, twice, logs nothing more and gives the same texts each time.
TEST(MessageEnvelope, ShapeFaultsAreLoggedWhenMadeAndNotWhenRead) {
    // Each row gives one envelope line and the places its log entries must name, in the order
    // written. An envelope ending after six fields logs a missing pop and the address constructor
    // twice, then the envelope constructor, as the fields are met.
    const struct {
        const char* name;
        QByteArray line;
        QStringList where; // the places named by the log lines, in order
    } rows[] = {
        {"well formed",
         "* 1 FETCH (ENVELOPE (\"d\" \"s\" ((\"A\" NIL \"a\" \"b\")) NIL NIL ((NIL NIL \"t\" \"u\")) NIL NIL "
         "\"<r>\" \"<m>\"))",
         {}},
        {"member without mailbox and host",
         "* 1 FETCH (ENVELOPE (\"d\" \"s\" ((\"A\" NIL)) NIL NIL NIL NIL NIL NIL \"<m>\"))",
         {"IMAPAtom.Pop", "MessageAddress.Parse"}},
        {"member with its name only, then a missing field",
         "* 1 FETCH (ENVELOPE (\"d\" \"s\" NIL NIL NIL ((\"A\")) NIL NIL \"<r>\"))",
         {"IMAPAtom.Pop", "IMAPAtom.Pop", "MessageAddress.Parse", "IMAPAtom.Pop",
          "MessageEnvelope.Constructor"}},
        {"envelope ending before the addresses",
         "* 1 FETCH (ENVELOPE (\"d\" \"s\" NIL NIL NIL NIL))",
         {"IMAPAtom.Pop", "MessageAddress.Constructor", "IMAPAtom.Pop", "MessageAddress.Constructor",
          "IMAPAtom.Pop", "MessageEnvelope.Constructor"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LogCapture log;
        // Only the entries written while envelopeFrom runs count as made at construction.
        const MessageEnvelopePtr envelope = envelopeFrom({row.line});
        const QStringList made = log.bodies();
        ASSERT_EQ(made.size(), row.where.size()) << made.join('\n').toStdString();
        for (int i = 0; i < made.size(); ++i)
            EXPECT_TRUE(made[i].contains(" at " + row.where[i] + ".")) << made[i].toStdString();
        // Reads every field; address fields become their text and first e-mail address joined by
        // |, or "none" where the record is null.
        const auto read = [&] {
            QStringList texts{QString::fromUtf8(envelope->Date()), envelope->Subject(),
                              QString::fromUtf8(envelope->InReplyTo()),
                              QString::fromUtf8(envelope->MessageID())};
            for (const MessageAddressPtr& address :
                 {envelope->FromAddress(), envelope->SenderAddress(), envelope->ReplyAddress(),
                  envelope->ToAddress(), envelope->CCAddress(), envelope->BCCAddress()})
                texts << (address ? address->Text() + u'|' + QString::fromUtf8(address->EmailAddress())
                                  : QStringLiteral("none"));
            return texts;
        };
        const QStringList first = read();
        // Reading again must give identical texts, and after both reads the log must hold no more
        // entries than at construction.
        EXPECT_EQ(read(), first);
        EXPECT_EQ(log.bodies().size(), made.size()) << log.bodies().join('\n').toStdString();
    }
}
