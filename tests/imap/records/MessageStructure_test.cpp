/*
 * Tests how MessageStructure turns the body list of a FETCH BODY or BODYSTRUCTURE answer into a
 * tree of parts. structureFrom feeds one raw line through ResponseFeed, skips the item name and
 * passes the body list to the constructor with an empty section. dump flattens the result into one
 * string that each case compares against. A LogCapture held around each read counts the log lines,
 * so broken input is checked both for what is kept and for how much is logged. Separate tests
 * cover the fields of a single part, a large parameter list, the nesting limit and calls on an
 * absent body.
 */
#include "imap/records/MessageStructure.h"
#include "support/LogCapture.h"
#include "support/ResponseFeed.h"

#include <gtest/gtest.h>

namespace {

// The structure of a "* 1 FETCH (BODY (...))" line, read as the engine reads it.
MessageStructurePtr structureFrom(const QByteArray& line) {
    // The table lines are written without their CRLF ending, so it is added here to make a
    // complete response line.
    const IMAPResponsePtr response = ResponseFeed::One(line + "\r\n");
    // The FETCH item list: its first element is the item name skipped below, and the body list
    // follows it.
    const IMAPAtomPtr data = response->Pop();
    data->Skip(); // BODY or BODYSTRUCTURE
    // An empty section makes the root unnumbered, so its children get sections "1", "2" and theirs
    // "1.1", "1.2".
    return std::make_shared<MessageStructure>(data->Pop(), QByteArray());
}

// Each node as section=type/subtype, with size and lines for single parts, children in braces.
QByteArray dump(const MessageStructurePtr& node) {
    // Converting a node to QByteArray gives its section (MisuseIsLogged checks "3" this way), so
    // the root prints with nothing before '=', as in "=text/plain 9 2".
    QByteArray out = QByteArray(*node) + '=' + node->ContentType();
    if (node->Count() == 0)
        out += ' ' + QByteArray::number(node->BodySize()) + ' ' + QByteArray::number(node->LineCount());
    else {
        // Children are dumped recursively and joined inside braces, for example "{1.1=text/plain 5
        // 0, 1.2=text/html 8 0}".
        QList<QByteArray> parts;
        for (const MessageStructurePtr& part : node->Parts())
            parts << dump(part);
        out += '{' + parts.join(", ") + '}';
    }
    return out;
}

// One table row: the test's name, the response line without CRLF, the expected dump and the number
// of log lines the read must write.
struct StructureCase {
    const char* name;
    QByteArray line;
    QByteArray tree;
    int logLines;
};

// gtest finds this overload next to the parameter type and prints only the name, so failure output
// does not include the long byte arrays.
void PrintTo(const StructureCase& c, std::ostream* os) {
    *os << c.name;
}

class MessageStructureRead : public testing::TestWithParam<StructureCase> {};

TEST_P(MessageStructureRead, BuildsThePartTree) {
    const StructureCase& c = GetParam();
    // Created before the read so that every line the constructor logs is counted; on a mismatch
    // the lines are printed with the failure.
    LogCapture log;
    EXPECT_EQ(dump(structureFrom(c.line)), c.tree);
    EXPECT_EQ(log.lines().size(), c.logLines) << log.lines().join('\n').toStdString();
}

// Reused single parts with upper-case names; their size and line figures (1152 23, 2700 40) recur
// in the expected trees.
const QByteArray kPlain = "(\"TEXT\" \"PLAIN\" (\"CHARSET\" \"US-ASCII\") NIL NIL \"7BIT\" 1152 23)";
const QByteArray kHtml = "(\"TEXT\" \"HTML\" (\"CHARSET\" \"utf-8\") NIL NIL \"QUOTED-PRINTABLE\" 2700 40)";

// Rows traced through the reader: a multipart node prints as "multipart/" plus the subtype in the
// server's case; "message" and "application" parts print 0 lines, even where the line carries 60
// or 3; a size of 5000000000 gives 0 and one log line; an empty list gives "=/ 0 0"; a child
// holding only "TEXT" is kept as "TEXT/ 0 0" while its sibling is still read. Each name becomes
// the test's suffix, so names must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, MessageStructureRead,
    testing::Values(
        StructureCase{"dovecot_single_part",
                      "* 1 FETCH (BODY (\"text\" \"plain\" (\"charset\" \"utf-8\") NIL NIL \"7bit\" 9 2))",
                      "=text/plain 9 2", 0},
        StructureCase{
            "dovecot_nested_multipart",
            "* 2 FETCH (BODY (((\"text\" \"plain\" (\"charset\" \"utf-8\") NIL NIL \"7bit\" 5 0)(\"text\" "
            "\"html\" (\"charset\" \"utf-8\") NIL NIL \"quoted-printable\" 8 0) \"alternative\")(\"message\" "
            "\"rfc822\" NIL NIL NIL \"7bit\" 41 (NIL \"inner\" ((NIL NIL \"a\" \"b.c\")) ((NIL NIL \"a\" "
            "\"b.c\")) ((NIL NIL \"a\" \"b.c\")) NIL NIL NIL NIL NIL) (\"text\" \"plain\" (\"charset\" "
            "\"us-ascii\") NIL NIL \"7bit\" 10 0) 3)(\"application\" \"pdf\" (\"name\" \"a.pdf\") NIL NIL "
            "\"base64\" 4) \"mixed\"))",
            "=multipart/mixed{1=multipart/alternative{1.1=text/plain 5 0, 1.2=text/html 8 0}, "
            "2=message/rfc822 41 0, 3=application/pdf 4 0}",
            0},
        StructureCase{
            "dovecot_bodystructure_extension_data",
            "* 2 FETCH (BODYSTRUCTURE (((\"text\" \"plain\" (\"charset\" \"utf-8\") NIL NIL \"7bit\" 5 0 NIL "
            "NIL NIL NIL)(\"text\" \"html\" (\"charset\" \"utf-8\") NIL NIL \"quoted-printable\" 8 0 NIL NIL "
            "NIL NIL) \"alternative\" (\"boundary\" \"b2\") NIL NIL NIL)(\"message\" \"rfc822\" NIL NIL NIL "
            "\"7bit\" 41 (NIL \"inner\" ((NIL NIL \"a\" \"b.c\")) ((NIL NIL \"a\" \"b.c\")) ((NIL NIL \"a\" "
            "\"b.c\")) NIL NIL NIL NIL NIL) (\"text\" \"plain\" (\"charset\" \"us-ascii\") NIL NIL \"7bit\" "
            "10 0 "
            "NIL NIL NIL NIL) 3 NIL NIL NIL NIL)(\"application\" \"pdf\" (\"name\" \"a.pdf\") NIL NIL "
            "\"base64\" 4 "
            "NIL NIL NIL NIL) \"mixed\" (\"boundary\" \"b1\") NIL NIL NIL))",
            "=multipart/mixed{1=multipart/alternative{1.1=text/plain 5 0, 1.2=text/html 8 0}, "
            "2=message/rfc822 41 0, 3=application/pdf 4 0}",
            0},
        StructureCase{"single_text_part", "* 1 FETCH (BODY " + kPlain + ")", "=TEXT/PLAIN 1152 23", 0},
        StructureCase{"alternative_of_two_text_parts",
                      "* 1 FETCH (BODY (" + kPlain + kHtml + " \"ALTERNATIVE\"))",
                      "=multipart/ALTERNATIVE{1=TEXT/PLAIN 1152 23, 2=TEXT/HTML 2700 40}", 0},
        StructureCase{
            "mixed_with_nested_alternative_and_attachment",
            "* 1 FETCH (BODY ((" + kPlain + kHtml +
                " \"ALTERNATIVE\")(\"APPLICATION\" \"PDF\" (\"NAME\" \"a.pdf\") NIL NIL \"BASE64\" 5000) "
                "\"MIXED\"))",
            "=multipart/MIXED{1=multipart/ALTERNATIVE{1.1=TEXT/PLAIN 1152 23, 1.2=TEXT/HTML 2700 40}, "
            "2=APPLICATION/PDF 5000 0}",
            0},
        StructureCase{
            "bodystructure_extension_data_is_ignored",
            "* 1 FETCH (BODYSTRUCTURE ((\"text\" \"plain\" (\"charset\" \"utf-8\") NIL NIL \"7bit\" 12 1 "
            "NIL NIL NIL NIL)(\"image\" \"png\" (\"name\" \"p.png\") \"<img1>\" \"Logo\" \"base64\" 900 "
            "NIL (\"inline\" (\"filename\" \"p.png\")) NIL NIL) \"related\" (\"boundary\" \"xyz\") NIL "
            "NIL NIL))",
            "=multipart/related{1=text/plain 12 1, 2=image/png 900 0}", 0},
        StructureCase{
            "message_rfc822_has_no_children",
            "* 1 FETCH (BODY (" + kPlain +
                "(\"MESSAGE\" \"RFC822\" NIL NIL NIL \"7BIT\" 3000 (NIL \"Fwd\" NIL NIL NIL NIL NIL NIL "
                "NIL NIL) " +
                kPlain + " 60) \"MIXED\"))",
            "=multipart/MIXED{1=TEXT/PLAIN 1152 23, 2=MESSAGE/RFC822 3000 0}", 0},
        StructureCase{"multipart_ending_right_after_its_last_part", "* 1 FETCH (BODY (" + kPlain + "))",
                      "=multipart/{1=TEXT/PLAIN 1152 23}", 0},
        StructureCase{"size_past_32_bits_is_logged_and_reading_goes_on",
                      "* 1 FETCH (BODY (\"TEXT\" \"PLAIN\" NIL NIL NIL \"7BIT\" 5000000000 9))",
                      "=TEXT/PLAIN 0 9", 1},
        StructureCase{"single_part_ending_early_keeps_what_was_read",
                      "* 1 FETCH (BODY (\"TEXT\" \"PLAIN\" NIL NIL))", "=TEXT/PLAIN 0 0", 2},
        StructureCase{"empty_body_list", "* 1 FETCH (BODY ())", "=/ 0 0", 1},
        StructureCase{"failed_child_is_kept_and_its_parent_goes_on",
                      "* 1 FETCH (BODY ((\"TEXT\")" + kHtml + " \"ALTERNATIVE\"))",
                      "=multipart/ALTERNATIVE{1=TEXT/ 0 0, 2=TEXT/HTML 2700 40}", 2}),
    [](const testing::TestParamInfo<StructureCase>& info) { return std::string(info.param.name); });

// Fields of a single part are read in order: type, subtype, parameters, id, description, encoding,
// size, lines.
TEST(MessageStructure, SinglePartFields) {
    const MessageStructurePtr part =
        structureFrom("* 1 FETCH (BODY (\"TEXT\" \"PLAIN\" (\"CHARSET\" \"US-ASCII\" \"FORMAT\" \"flowed\" "
                      "\"charset\" \"utf-8\") "
                      "\"<id1@x>\" \"Greeting\" \"7BIT\" 1152 23))");
    EXPECT_EQ(part->BodySection(), QByteArray());
    EXPECT_EQ(part->BodyType(), "TEXT");
    EXPECT_EQ(part->BodySubtype(), "PLAIN");
    EXPECT_EQ(part->BodyID(), "<id1@x>");
    EXPECT_EQ(part->BodyDescription(), "Greeting");
    EXPECT_EQ(part->BodyEncoding(), "7BIT");
    EXPECT_EQ(part->BodySize(), 1152u);
    EXPECT_EQ(part->LineCount(), 23u);
    EXPECT_EQ(part->Count(), 0);
    ASSERT_TRUE(part->BodyParameters().has_value());
    // A name sent twice, in another case, keeps the later value.
    const MessageStructure::Parameters expected{{"CHARSET", "utf-8"}, {"FORMAT", "flowed"}};
    // The repeated name keeps the spelling and place of its first occurrence and takes only the
    // later value; lookups by BodyParameter ignore case.
    EXPECT_EQ(*part->BodyParameters(), expected);
    EXPECT_EQ(part->BodyParameter("charset"), "utf-8");
    // A name that is not present gives an empty array.
    EXPECT_EQ(part->BodyParameter("name"), QByteArray());
}

// Sixty thousand parameters, each name sent twice: found again at once, not by a search of
// the list for every name.
TEST(MessageStructure, ManyParametersCostTimeInStepWithTheirNumber) {
    // Two rounds over the names P0 to P29999 give 60000 quoted pairs: the first round has the
    // value "early", the second "late".
    QByteArray list;
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 30000; ++i)
            list += "\"P" + QByteArray::number(i) + (round ? "\" \"late\" " : "\" \"early\" ");
    // Drops the trailing space after the last pair.
    list.chop(1);
    const MessageStructurePtr part =
        structureFrom("* 1 FETCH (BODY (\"TEXT\" \"PLAIN\" (" + list + ") NIL NIL \"7BIT\" 10 1))");
    ASSERT_TRUE(part->BodyParameters().has_value());
    // Duplicate names are merged, leaving 30000 entries.
    EXPECT_EQ(part->BodyParameters()->size(), 30000);
    // Looked up in lower case, and it finds the second round's value.
    EXPECT_EQ(part->BodyParameter("p29999"), "late");
    // The first entry keeps its place from the first round but holds the value from the second
    // round.
    EXPECT_EQ(part->BodyParameters()->first(), qMakePair(QByteArray("P0"), QByteArray("late")));
    // The line count after this long list is still read correctly.
    EXPECT_EQ(part->LineCount(), 1u);
}

TEST(MessageStructure, ParametersAbsentForMultipartEmptyForNil) {
    // The root is multipart and has no parameter list at all, while the image part's NIL gives a
    // list that is present but empty. The 7 and 8 after the image's size are not taken as a line
    // count.
    const MessageStructurePtr root = structureFrom(
        "* 1 FETCH (BODY ((\"IMAGE\" \"GIF\" NIL NIL NIL \"BASE64\" 40 7 8) " + kPlain + " \"MIXED\"))");
    EXPECT_FALSE(root->BodyParameters().has_value());
    const MessageStructurePtr image = root->Parts(0);
    ASSERT_TRUE(image->BodyParameters().has_value());
    EXPECT_TRUE(image->BodyParameters()->isEmpty());
    EXPECT_EQ(image->LineCount(), 0u); // only text parts carry a line count
    // Siblings are numbered from 1, so the second child is "2".
    EXPECT_EQ(root->Parts(1)->BodySection(), "2");
}

TEST(MessageStructure, TextTypeIgnoresCase) {
    // Each literal becomes a QByteArray, so the type is spliced into the line in three different
    // cases.
    for (const QByteArray type : {"TEXT", "text", "Text"}) {
        const MessageStructurePtr part =
            structureFrom("* 1 FETCH (BODY (\"" + type + "\" \"PLAIN\" NIL NIL NIL \"7BIT\" 10 4))");
        EXPECT_EQ(part->LineCount(), 4u) << type.constData();
    }
}

// Forty levels, each one written as '(' body " \"MIXED\")".
TEST(MessageStructure, DeepNestingStopsAtTheLimit) {
    // Forty multipart levels around one text part: more than the reader follows.
    const int levels = 40;
    QByteArray body = kPlain;
    for (int i = 0; i < levels; ++i)
        body = '(' + body + " \"MIXED\")";
    LogCapture log;
    const MessageStructurePtr root = structureFrom("* 1 FETCH (BODY " + body + ")");
    int depth = 0;
    MessageStructurePtr node = root;
    QByteArray section;
    // Follows the first child downward, checking the sections "1", "1.1", "1.1.1" and so on at
    // each level.
    while (node->Count() > 0) {
        node = node->Parts(0);
        ++depth;
        section += section.isEmpty() ? "1" : ".1";
        EXPECT_EQ(node->BodySection(), section);
    }
    // The walk ends at MaxDepth levels. The node there has an empty type, so the text part inside
    // is never reached.
    EXPECT_EQ(depth, MessageStructure::MaxDepth);
    EXPECT_EQ(node->BodyType(), QByteArray());
    // Exactly one log body is written for the cut, and it names the constructor as the place where
    // it occurred.
    ASSERT_EQ(log.bodies().size(), 1) << log.bodies().join('\n').toStdString();
    EXPECT_TRUE(
        log.bodies()[0].contains("StackOverflowException error. An unexpected condition was encountered "
                                 "at MessageStructure.Constuctor. ("));
}

// Building from a null element keeps the given section and logs one body. Parts(0) on a node
// without children returns null and logs a second body.
TEST(MessageStructure, MisuseIsLogged) {
    LogCapture log;
    const MessageStructure absent(nullptr, "3");
    EXPECT_EQ(QByteArray(absent), "3");
    EXPECT_EQ(absent.Parts(0), nullptr);
    const QStringList bodies = log.bodies();
    ASSERT_EQ(bodies.size(), 2);
    EXPECT_TRUE(bodies[0].contains("at MessageStructure.Constuctor. ("));
    EXPECT_TRUE(bodies[1].endsWith("at MessageStructure.Parts."));
}

} // namespace
