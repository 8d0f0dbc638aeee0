/*
 * Checks the display texts of MessageAddress records, built from IMAP address elements of four
 * texts: personal name, route, mailbox and host. Literal and AddressElement send each text as a
 * literal, so any byte, quote or tab can be carried, or send NIL where a case gives nullptr. Each
 * address is read both inside an envelope, where the list and its one member are records, and on
 * its own. Its text is checked through Text() and through AppendText, which must add the UTF-8
 * bytes of that same text after whatever the buffer held. Two further tests join list members and
 * read thousands of different senders in turn.
 */
#include "imap/records/MessageEnvelope.h"
#include "support/LogCapture.h"
#include "support/ResponseFeed.h"

#include <gtest/gtest.h>

namespace {

// A text of the wire: a literal, so any byte can stand in it, or NIL for nullptr.
QByteArray Literal(const char* text) {
    // A null text becomes NIL; an empty one becomes the literal {0} with nothing after it, so the
    // two stay apart on the wire.
    if (!text)
        return "NIL";
    const QByteArray bytes(text);
    // The count is in bytes, not characters: "J\xf6rg" gives {4}, and "ex\xc3\xa4mple.net" gives
    // {12}.
    return "{" + QByteArray::number(bytes.size()) + "}\r\n" + bytes;
}

// The route is always sent as NIL; only name, mailbox and host vary between elements.
QByteArray AddressElement(const char* name, const char* mailbox, const char* host) {
    return "(" + Literal(name) + " NIL " + Literal(mailbox) + " " + Literal(host) + ")";
}

// One row: the three texts as sent (nullptr for NIL), the personal name they must decode to, and
// the full display text expected of the address.
struct TextCase {
    const char* name;
    const char* personal; // the address's three texts as sent
    const char* mailbox;
    const char* host;
    QString decodedName;
    QString text;
};

void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.name;
}

class MessageAddressText : public testing::TestWithParam<TextCase> {};

// An address's name and display text, read from an envelope (as a list of one) and from its
// own element, each twice (the second time the texts of the first are shared), as a text and
// as UTF-8 bytes: ASCII addresses take a shorter road than the others, with the same result.
TEST_P(MessageAddressText, NameAndTextAsTextAndAsBytes) {
    const TextCase& c = GetParam();
    LogCapture log;
    const QByteArray element = AddressElement(c.personal, c.mailbox, c.host);
    // The second round reads the same bytes again, so any texts kept from the first round are
    // reused; both rounds must give the same results.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const IMAPResponsePtr response =
            ResponseFeed::One("* 1 FETCH (ENVELOPE (NIL \"s\" (" + element +
                              ") NIL NIL NIL NIL NIL NIL NIL) ADDRESS " + element + ")\r\n");
        // The data list holds ENVELOPE, its ten fields, ADDRESS and the element: each Skip passes
        // over an item name, and each Pop takes the value after it.
        const IMAPAtomPtr data = response->Pop();
        data->Skip(); // ENVELOPE
        const MessageEnvelope envelope(data->Pop());
        data->Skip(); // ADDRESS
        const MessageAddressPtr list = envelope.FromAddress();
        ASSERT_TRUE(list);
        ASSERT_EQ(list->Addresses().size(), 1);
        // The same element, read straight into a record of its own rather than through an
        // envelope.
        const MessageAddressPtr own = std::make_shared<MessageAddress>(data->Pop(), true);
        // Three records must agree: the From list, its single member, and the record read on its
        // own.
        for (const MessageAddressPtr& address : {list, list->Addresses().at(0), own}) {
            EXPECT_EQ(address->Text(), c.text);
            // AppendText appends rather than replaces: the prefix must survive, and the bytes
            // after it must be the UTF-8 form of Text().
            QByteArray bytes = "before ";
            address->AppendText(bytes);
            EXPECT_EQ(bytes, "before " + c.text.toUtf8());
        }
        EXPECT_EQ(list->Addresses().at(0)->PersonalName(), c.decodedName);
        EXPECT_EQ(own->PersonalName(), c.decodedName);
        EXPECT_EQ(own->Mailbox(), QByteArray(c.mailbox));
        EXPECT_EQ(own->Host(), QByteArray(c.host));
    }
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
}

// The rows cover names shown as sent, with quotes and tab and no escaping, and encoded words
// decoded. A marker that begins no encoded word is kept as written, and an encoded word decoding
// to nothing drops the quotes altogether. A name byte that is not UTF-8 is read as Latin-1, and a
// mailbox byte that is not UTF-8 is shown as U+FFFD. A leading byte order mark is dropped, and a
// NIL mailbox or host leaves that side of the @ empty.
INSTANTIATE_TEST_SUITE_P(
    Table, MessageAddressText,
    testing::Values(TextCase{"plain_name", "Bob", "bob", "example.net", "Bob", "\"Bob\" <bob@example.net>"},
                    TextCase{"no_name", nullptr, "carol", "example.net", "", "carol@example.net"},
                    TextCase{"quoted_name_with_comma", "Smith, Bob", "bob", "example.net", "Smith, Bob",
                             "\"Smith, Bob\" <bob@example.net>"},
                    TextCase{"name_with_quotes_and_tab_shown_as_sent", "say \"hi\"\t", "a", "b",
                             "say \"hi\"\t", "\"say \"hi\"\t\" <a@b>"},
                    TextCase{"encoded_name", "=?UTF-8?Q?J=C3=B6rg?=", "j", "example.net",
                             QStringLiteral("J\u00f6rg"), QStringLiteral("\"J\u00f6rg\" <j@example.net>")},
                    TextCase{"encoded_word_marker_that_starts_no_word", "a=?b", "a", "example.net", "a=?b",
                             "\"a=?b\" <a@example.net>"},
                    TextCase{"name_decoding_to_nothing_shows_no_quotes",
                             "=?UTF-8?Q?"
                             "?=",
                             "bob", "example.net", "", "bob@example.net"},
                    TextCase{"latin1_name", "J\xf6rg", "j", "example.net", QStringLiteral("J\u00f6rg"),
                             QStringLiteral("\"J\u00f6rg\" <j@example.net>")},
                    TextCase{"8bit_host", nullptr, "bob", "ex\xc3\xa4mple.net", "",
                             QStringLiteral("bob@ex\u00e4mple.net")},
                    TextCase{"8bit_mailbox_not_utf8_with_plain_name", "Bob", "b\xff", "x.example", "Bob",
                             QStringLiteral("\"Bob\" <b\ufffd@x.example>")},
                    TextCase{"mailbox_with_leading_byte_order_mark_read_as_utf8", nullptr,
                             "\xef\xbb\xbf"
                             "bob",
                             "example.net", "", "bob@example.net"},
                    TextCase{"group_start_marker", nullptr, "team", nullptr, "", "team@"},
                    TextCase{"group_end_marker", nullptr, nullptr, nullptr, "", "@"}),
    [](const testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

// A list's text joins its members' texts with ", ", ASCII members and others alike.
TEST(MessageAddress, ListTextJoinsMembersAsTextAndAsBytes) {
    // To is a list of three: a plain name, an encoded one and an address with no name, so the join
    // mixes ASCII members with others. The fields run: NIL date, subject, three NIL address
    // fields, the list, then four NIL fields.
    const IMAPResponsePtr response = ResponseFeed::One(
        "* 1 FETCH (ENVELOPE (NIL \"s\" NIL NIL NIL (" + AddressElement("Bob", "bob", "example.net") +
        AddressElement("=?UTF-8?B?w5ZsYQ==?=", "ola", "example.org") + AddressElement(nullptr, "c", "d") +
        ") NIL NIL NIL NIL))\r\n");
    const IMAPAtomPtr data = response->Pop();
    data->Skip(); // ENVELOPE
    const MessageEnvelope envelope(data->Pop());
    const QString expected = QStringLiteral("\"Bob\" <bob@example.net>, \"\u00d6la\" <ola@example.org>, c@d");
    EXPECT_EQ(envelope.ToAddress()->Text(), expected);
    QByteArray bytes;
    envelope.ToAddress()->AppendText(bytes);
    EXPECT_EQ(bytes, expected.toUtf8());
    bytes.clear();
    // Its text is only "@", the same as a group end marker, since both its mailbox and host are
    // empty.
    envelope.CCAddress()->AppendText(bytes); // NIL: an empty record
    EXPECT_EQ(bytes, "@");
}

// Far more senders than are remembered between envelopes: a text taking the place of another
// must bring its own decoded name along, so each envelope still reads its own sender.
TEST(MessageAddress, ManySendersEachReadTheirOwn) {
    LogCapture log;
    for (int round = 0; round < 2; ++round) {
        // Names and mailboxes never repeat within a round while the host repeats every seven
        // envelopes, so kept texts are replaced many times over and the same host text meets ever
        // new names.
        for (int i = 0; i < 3000; ++i) {
            const QByteArray n = QByteArray::number(i);
            const QByteArray name = i % 3 == 0   ? "=?UTF-8?Q?J=C3=B6rg_" + n + "?="
                                    : i % 3 == 1 ? "Person " + n
                                                 : QByteArray();
            const QByteArray host = "h" + QByteArray::number(i % 7) + ".example";
            const IMAPResponsePtr response = ResponseFeed::One(
                "* 1 FETCH (ENVELOPE (NIL \"s\" (" +
                AddressElement(name.isNull() ? nullptr : name.constData(), "user" + n, host) +
                ") NIL NIL NIL NIL NIL NIL NIL))\r\n");
            const IMAPAtomPtr data = response->Pop();
            data->Skip(); // ENVELOPE
            const MessageEnvelope envelope(data->Pop());
            const QString shown = i % 3 == 0   ? QStringLiteral("J\u00f6rg ") + QString::fromLatin1(n)
                                  : i % 3 == 1 ? QStringLiteral("Person ") + QString::fromLatin1(n)
                                               : QString();
            const QString address = QStringLiteral("user") + QString::fromLatin1(n + '@' + host);
            const QString expected =
                shown.isEmpty() ? address : u'"' + shown + QStringLiteral("\" <") + address + u'>';
            const MessageAddressPtr from = envelope.FromAddress();
            // ASSERT rather than EXPECT, so a wrong text stops the loop at the first failing
            // sender instead of reporting thousands; the round and index show which one.
            ASSERT_EQ(from->Text(), expected) << round << " " << i;
            ASSERT_EQ(from->Addresses().at(0)->PersonalName(), shown);
            ASSERT_EQ(from->Addresses().at(0)->Host(), host);
        }
    }
    // No sender in either round may write a log line.
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
}

} // namespace
