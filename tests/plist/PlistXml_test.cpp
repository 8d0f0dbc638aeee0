// The XML body of a property list: what the reader makes of it and what the writer writes.
#include "PlistTestTools.h"
#include "plist/PlistLineReader.h"
#include "plist/plistDict.h"

#include <gtest/gtest.h>

using namespace PlistTestTools;

namespace {
// Writes the node's keys at indent level 1, as they appear inside the top dict. The flush moves
// buffered text into bytes before they are returned. The result has no closing "</dict>", so
// callers that read it back append one.
QByteArray written(const plistDict& node) {
    QByteArray bytes;
    QTextStream out(&bytes, QIODevice::WriteOnly);
    node.Write(out, 1);
    out.flush();
    return bytes;
}
} // namespace

// body is the text after the top "<dict>", tree is the expected TreeText outline, and complete is
// whether Load met the closing tag of the top dict.
struct ReaderCase {
    const char* fault;
    QByteArray body;
    QString tree;
    bool complete;
};

// Each case checks the tree and whether reading finished. A value that is still open when the next
// key or the end tag arrives leaves its key typed but without a value, and the keys after it are
// still read. A repeated key stays in its first place but takes the later content.
TEST(PlistReader, ReadsTheLayoutsOfOtherToolsAndOddLines) {
    // Entity references are decoded once, and unknown or invalid ones are kept as text. CR LF and
    // lone CR inside a value become LF, while &#13; becomes CR. A body that ends before the top
    // dict closes still keeps what it read but is reported incomplete.
    const std::vector<ReaderCase> cases = {
        {"key and value lines",
         "\t<key>Port</key>\n\t<integer>143</integer>\n\t<key>On</key>\n\t<true/>\n</dict>\n",
         "Port (integer) = 143\nOn (boolean) = true\n", true},
        {"nested arrays of dicts",
         "\t<key>Accounts</key>\n\t<array>\n\t\t<dict>\n\t\t\t<key>Email</key>\n\t\t\t<string>a@b</string>\n"
         "\t\t\t<key>Folders</key>\n\t\t\t<array>\n\t\t\t\t<string>INBOX</string>\n\t\t\t\t<array/>\n\t\t\t</"
         "array>\n"
         "\t\t</dict>\n\t\t<dict>\n\t\t</dict>\n\t</array>\n\t<key>After</key>\n\t<false/>\n</dict>\n",
         "Accounts (array)\n  0 (dict)\n    Email (string) = a@b\n    Folders (array)\n      0 (string) = "
         "INBOX\n"
         "      1 (array)\n  1 (dict)\nAfter (boolean) = false\n",
         true},
        {"empty containers",
         "\t<key>D</key>\n\t<dict/>\n\t<key>A</key>\n\t<array/>\n\t<key>N</key>\n\t<integer>1</integer>\n</"
         "dict>\n",
         "D (dict)\nA (array)\nN (integer) = 1\n", true},
        {"empty string",
         "\t<key>S</key>\n\t<string></string>\n\t<key>T</key>\n\t<string>x</string>\n</dict>\n",
         "S (string) = \nT (string) = x\n", true},
        {"blank line inside an array leaves no gap",
         "\t<key>L</key>\n\t<array>\n\t\t<string>a</string>\n\n\t\t\t\n\t\t<string>b</string>\n\t</array>\n</"
         "dict>\n",
         "L (array)\n  0 (string) = a\n  1 (string) = b\n", true},
        {"two elements on one line are both read",
         "\t<key>L</key>\n\t<array>\n\t\t<string>a</string><integer>2</integer>\n\t</array>\n</dict>\n",
         "L (array)\n  0 (string) = a\n  1 (integer) = 2\n", true},
        {"key and value on one line", "\t<key>K</key><string>v</string>\n</dict>\n", "K (string) = v\n",
         true},
        {"key and value on one line with a blank between",
         "\t<key>Port</key> <integer>143</integer>\n\t<key>Host</key>\t \t<string>h</string>\n</dict>\n",
         "Port (integer) = 143\nHost (string) = h\n", true},
        {"second pair after a blank on the same line",
         "\t<key>A</key><string>x</string> <key>B</key><string>y</string>  <key>C</key> <true/>\n</dict>\n",
         "A (string) = x\nB (string) = y\nC (boolean) = true\n", true},
        {"array elements with blanks between",
         "\t<key>L</key> <array> <integer>1</integer> <false/> </array>\n</dict>\n",
         "L (array)\n  0 (integer) = 1\n  1 (boolean) = false\n", true},
        {"blanks that are a value are kept",
         "\t<key>S</key> <string> </string>\n\t<key>T</key><string>\t</string>\n</dict>\n",
         "S (string) =  \nT (string) = \t\n", true},
        {"compact document on one line",
         "<key>a</key><dict><key>b</key><true/></dict><key>c</key><array><integer>1</integer><dict/></"
         "array></dict>\n",
         "a (dict)\n  b (boolean) = true\nc (array)\n  0 (integer) = 1\n  1 (dict)\n", true},
        {"comment line does not swallow",
         "\t<!-- <key>x</key> -->\n\t<key>K</key>\n\t<string>v</string>\n</dict>\n", "K (string) = v\n",
         true},
        {"comment over several lines",
         "\t<key>K</key>\n\t<!-- one\n\t<key>hidden</key><string>no</string>\n two "
         "-->\n\t<string>v</string>\n</dict>\n",
         "K (string) = v\n", true},
        {"self-closing leaf opens no value",
         "\t<key>S</key>\n\t<string/>\n\t<key>T</key>\n\t<integer>2</integer>\n</dict>\n",
         "S (string) = \nT (integer) = 2\n", true},
        {"element with attributes", "\t<key>S</key>\n\t<string xml:space=\"preserve\">v</string>\n</dict>\n",
         "S (string) = v\n", true},
        {"processing instruction and doctype in the body",
         "\t<?xml-stylesheet href=\"x\"?>\n\t<!DOCTYPE x>\n\t<key>K</key>\n\t<string>v</string>\n</dict>\n",
         "K (string) = v\n", true},
        {"lines indented with spaces and trailing blanks",
         "    <key>K</key>  \n    <integer>3</integer>  \n  </dict>  \n", "K (integer) = 3\n", true},
        {"CDATA section", "\t<key>C</key>\n\t<string><![CDATA[a<b>&c]]></string>\n</dict>\n",
         "C (string) = a<b>&c\n", true},
        {"unclosed value does not swallow the next keys",
         "\t<key>A</key>\n\t<string>abc\n\t<key>B</key>\n\t<integer>2</integer>\n</dict>\n",
         "A (string) no value\nB (integer) = 2\n", true},
        {"value open at the end tag is dropped", "\t<key>A</key>\n\t<string>abc\n</dict>\n",
         "A (string) no value\n", true},
        {"entities in values and keys",
         "\t<key>a &amp; &lt;b&gt;</key>\n\t<string>x &amp; y &lt;z&gt; &quot;q&quot; &apos;s&apos; "
         "&#65;&#x263A;</string>\n</dict>\n",
         QString::fromUtf8("a & <b> (string) = x & y <z> \"q\" 's' A\u263A\n"), true},
        {"escaped entity text decodes once",
         "\t<key>E</key>\n\t<string>&amp;lt; &amp;amp; &unknown; &#0; &#xD800; & alone</string>\n</dict>\n",
         "E (string) = &lt; &amp; &unknown; &#0; &#xD800; & alone\n", true},
        {"references to characters XML cannot carry decoded into the tree",
         "\t<key>R</key>\n\t<string>a&#1;b&#xFFFE;c&#xffff;d&#x1F600;&#xE000;</string>\n</dict>\n",
         QString::fromUtf8("R (string) = a&#1;b&#xFFFE;c&#xffff;d\U0001F600\uE000\n"), true},
        {"line breaks as references", "\t<key>L</key>\n\t<string>a&#10;b&#13;c</string>\n</dict>\n",
         "L (string) = a\\nb\\rc\n", true},
        {"CR LF inside a value kept instead of read as LF",
         "\t<key>M</key>\n\t<string>a\r\nb\r\n</string>\n</dict>\n", "M (string) = a\\nb\\n\n", true},
        {"lone CR inside a value kept instead of read as LF",
         "\t<key>M</key>\n\t<string>x\ry\r\rz</string>\n</dict>\n", "M (string) = x\\ny\\n\\nz\n", true},
        {"CR written as a reference lost beside a raw line end",
         "\t<key>M</key>\n\t<string>a&#13;\r\nb&#xD;</string>\n</dict>\n", "M (string) = a\\r\\nb\\r\n",
         true},
        {"string over several lines as other tools write it",
         "\t<key>M</key>\n\t<string>line1\n  line2\n\nline4</string>\n</dict>\n",
         "M (string) = line1\\n  line2\\n\\nline4\n", true},
        {"wrapped data is joined",
         "\t<key>B</key>\n\t<data>\n\tAAEC\n\tAwQF\n\t</data>\n\t<key>E</key>\n\t<data>\n\t</data>\n</"
         "dict>\n",
         "B (data) = AAECAwQF\nE (data) = \n", true},
        {"key element with a blank in its tag", "\t<key >K</key>\n\t<integer>1</integer>\n</dict>\n",
         "K (integer) = 1\n", true},
        {"key split over two lines", "\t<key>Split\n\t</key>\n\t<string>v</string>\n</dict>\n",
         "Split (string) = v\n", true},
        {"value without a key is not kept",
         "\t<key>A</key>\n\t<string>1</string>\n\t<string>2</string>\n\t<dict>\n\t\t<key>x</key><true/>\n\t</"
         "dict>\n"
         "\t<key>B</key>\n\t<string>3</string>\n</dict>\n",
         "A (string) = 1\nB (string) = 3\n", true},
        {"a repeated key keeps one entry in its first place",
         "\t<key>A</key>\n\t<dict>\n\t\t<key>x</key><true/>\n\t</dict>\n\t<key>B</key>\n\t<true/>\n"
         "\t<key>A</key>\n\t<dict>\n\t\t<key>y</key><false/>\n\t</dict>\n</dict>\n",
         "A (dict)\n  y (boolean) = false\nB (boolean) = true\n", true},
        {"stray closing tags are ignored", "\t</key>\n\t</array>\n\t<key>K</key>\n\t<true/>\n</dict>\n",
         "K (boolean) = true\n", true},
        {"CR LF and CR line ends",
         "\t<key>A</key>\r\n\t<integer>1</integer>\r\t<key>B</key>\r\n\t<true/>\r\n</dict>\r\n",
         "A (integer) = 1\nB (boolean) = true\n", true},
        {"ends before the top dict closes", "\t<key>A</key>\n\t<integer>1</integer>\n", "A (integer) = 1\n",
         false},
        {"ends inside a nested array",
         "\t<key>L</key>\n\t<array>\n\t\t<dict>\n\t\t\t<key>x</key>\n\t\t\t<true/>\n\t\t</dict>\n",
         "L (array)\n  0 (dict)\n    x (boolean) = true\n", false},
        {"ends inside a value", "\t<key>A</key>\n\t<string>abc\n", "A (string) no value\n", false},
        {"empty text", "", "", false},
    };
    // SCOPED_TRACE adds the case's label to any failure inside this loop iteration.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        const Body b = ReadBody(c.body);
        EXPECT_EQ(b.text(), c.tree);
        EXPECT_EQ(b.complete, c.complete);
    }
}

// The empty dict at index 0 still becomes a child node, with count 0. The array's children are
// named by their decimal index, parent points back to the node that holds them, and indexOf is the
// last index, here 1 for two elements.
TEST(PlistReader, ChildNodesKnowTheirPlaceAndArraysTheirLastNumber) {
    const Body b = ReadBody("\t<key>L</key>\n\t<array>\n\t\t<dict/>\n\t\t<dict>\n\t\t\t<key>x</key>\n"
                            "\t\t\t<true/>\n\t\t</dict>\n\t</array>\n</dict>\n");
    ASSERT_TRUE(b.complete);
    auto l = b.root->child(QStringLiteral("L"));
    ASSERT_TRUE(l);
    EXPECT_TRUE(l->isArray);
    EXPECT_EQ(l->name, QStringLiteral("L"));
    EXPECT_EQ(l->parent, b.root.get());
    EXPECT_EQ(l->count(), 2);
    EXPECT_EQ(l->indexOf, 1);
    ASSERT_TRUE(l->index(1));
    EXPECT_EQ(l->index(1)->name, QStringLiteral("1"));
    EXPECT_TRUE(l->index(1)->GetBoolean(QStringLiteral("x"), false));
    EXPECT_EQ(l->index(0)->count(), 0);
}

// 5000 opening <array> tags that are never closed. The test requires only that reading returns and
// reports the body as incomplete.
TEST(PlistReader, DeepNestingStopsAsAnIncompleteFile) {
    QByteArray body = "\t<key>a</key>\n";
    for (int i = 0; i < 5000; ++i)
        body += "<array>";
    const Body b = ReadBody(body);
    EXPECT_FALSE(b.complete);
}

// Damaged files of every kind: reading never crashes or hangs, and what the writer makes of
// whatever was read reads back to the same tree (so a save never changes what it keeps).
TEST(PlistReader, DamagedBodiesReadIntoTreesThatSaveStably) {
    // The golden fixture's body is everything after the first "<dict>\n", whose length is 7.
    QFile golden(Fixture(QStringLiteral("golden.plist")));
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
    const QByteArray source = golden.readAll();
    const QByteArray body = source.mid(source.indexOf("<dict>\n") + 7);
    // Markup fragments, line ends, a tab and two single high bytes, inserted at random places to
    // break the structure.
    const QByteArray tokens[] = {"<",         ">",         "><",      "</",       "<key>",     "</key>",
                                 "<dict>",    "</dict>",   "<array>", "</array>", "<true/>",   "<string>",
                                 "</string>", "<string/>", "<!--",    "-->",      "<![CDATA[", "]]>",
                                 "&",         "&#",        "\n",      "\r",       "\t",        "\xff",
                                 "\xc3",      "<key >",    "<data>"};
    // A fixed seed makes every run apply the same edits, so the round number printed on failure
    // reproduces the case.
    quint32 seed = 12345;
    auto next = [&seed](quint32 bound) {
        // A linear congruential step. The shift drops the low bits, which repeat with short
        // periods in such generators, before the modulo brings the result into 0..bound-1.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % bound;
    };
    for (int round = 0; round < 2000; ++round) {
        QByteArray text = body;
        // Between 1 and 6 edits per round.
        const int edits = 1 + int(next(6));
        for (int e = 0; e < edits; ++e) {
            // Ranges over 0..size, so an insert can land at the very end.
            const auto at = qsizetype(next(quint32(text.size() + 1)));
            // Four edits with equal odds: insert a token, delete up to 19 bytes (Qt stops the
            // removal at the end), overwrite one byte, or cut the text at this point.
            switch (next(4)) {
            case 0:
                text.insert(at, tokens[next(std::size(tokens))]);
                break;
            case 1:
                text.remove(at, qsizetype(next(20)));
                break;
            case 2:
                // When at equals the size there is no byte to overwrite.
                if (at < text.size())
                    text[at] = char(next(256));
                break;
            default:
                text.truncate(at);
            }
        }
        // The damaged text may read as incomplete; only what the writer makes of it must be
        // stable.
        const Body first = ReadBody(text);
        const QByteArray once = written(*first.root);
        // Writer output, closed with the top dict's end tag, must read completely, and writing it
        // again must give the same bytes, so a second save never changes the file.
        const Body second = ReadBody(once + "</dict>\n");
        ASSERT_TRUE(second.complete) << "round " << round;
        // The damaged input is printed so a failing round can be examined directly.
        ASSERT_EQ(written(*second.root), once) << "round " << round << "\n" << text.toStdString();
    }
}

// ReadLine returns whole lines without their CR LF or LF, for the header. NextField then splits
// the body at element boundaries and sets first on the first field of each line. The comment is
// dropped, the leading tab stays with the first field, and the blank line gives an empty field.
TEST(PlistLineReader, HeaderLinesComeVerbatimAndTheBodyByFields) {
    PlistLineReader r("<?xml?>\r\n<dict>\n\t<key>a</key><true/><!-- c --><false/>\n\n");
    EXPECT_EQ(r.ReadLine(), QStringLiteral("<?xml?>"));
    EXPECT_EQ(r.ReadLine(), QStringLiteral("<dict>"));
    QString f;
    bool first = false;
    QStringList fields;
    QList<bool> firsts;
    while (r.NextField(f, first)) {
        fields << f;
        firsts << first;
    }
    EXPECT_EQ(fields, (QStringList{"\t<key>a</key>", "<true/>", "<false/>", ""}));
    EXPECT_EQ(firsts, (QList<bool>{true, false, false, true}));
    EXPECT_TRUE(r.AtEnd());
}

// --- Writer ---

TEST(PlistWriter, WritesEachFormWithTabsAndEscapes) {
    // types and values are filled directly to build states the setters do not make: a boolean with
    // text 1, a string type with no value, a dict type with no child node and a type the writer
    // has no special form for.
    plistDict n;
    n.SetString(QStringLiteral("S"), QStringLiteral("a < b > c & d"));
    n.SetString(QStringLiteral("Empty"), QString());
    n.SetString(QStringLiteral("Lines"), QStringLiteral("one\ntwo\r"));
    n.SetString(QStringLiteral("k<&>"), QStringLiteral("v"));
    n.SetData(QStringLiteral("Nothing"), QString());
    n.SetBoolean(QStringLiteral("T"), true);
    n.types.insert(QStringLiteral("Odd"), QStringLiteral("boolean")); // a boolean with other text
    n.values.insert(QStringLiteral("Odd"), QStringLiteral("1"));
    n.types.insert(QStringLiteral("NoText"), QStringLiteral("string"));
    n.types.insert(QStringLiteral("Lost"), QStringLiteral("dict")); // a dict key without its node
    n.AddChild(QStringLiteral("D"));
    n.AddArray(QStringLiteral("A"));
    n.child(QStringLiteral("A"))->AppendInteger(5);
    n.child(QStringLiteral("A"))->AppendDict();
    n.child(QStringLiteral("A"))->index(1)->SetReal(QStringLiteral("r"), 2.5);
    n.types.insert(QStringLiteral("weird-type"), QStringLiteral("uid"));
    n.values.insert(QStringLiteral("weird-type"), QStringLiteral("7"));

    // Keys come out in the order they were added. Special characters in keys and values are
    // escaped, and LF and CR become &#10; and &#13;. Empty data is a block with one indented empty
    // line, a missing value or node is written as an empty string or <dict/>, and an unknown type
    // becomes an element of that name.
    EXPECT_EQ(written(n), QByteArray("\t<key>S</key>\n\t<string>a &lt; b &gt; c &amp; d</string>\n"
                                     "\t<key>Empty</key>\n\t<string></string>\n"
                                     "\t<key>Lines</key>\n\t<string>one&#10;two&#13;</string>\n"
                                     "\t<key>k&lt;&amp;&gt;</key>\n\t<string>v</string>\n"
                                     "\t<key>Nothing</key>\n\t<data>\n\t\n\t</data>\n"
                                     "\t<key>T</key>\n\t<true/>\n"
                                     "\t<key>Odd</key>\n\t<false/>\n"
                                     "\t<key>NoText</key>\n\t<string></string>\n"
                                     "\t<key>Lost</key>\n\t<dict/>\n"
                                     "\t<key>D</key>\n\t<dict/>\n"
                                     "\t<key>A</key>\n\t<array>\n\t\t<integer>5</integer>\n\t\t<dict>\n"
                                     "\t\t\t<key>r</key>\n\t\t\t<real>2.5</real>\n\t\t</dict>\n\t</array>\n"
                                     "\t<key>weird-type</key>\n\t<uid>7</uid>\n"));
}

// A round trip through the writer and the reader must keep every value as it was: text that
// already looks like an entity, CR LF inside a value, a key with markup and a line break, blanks
// at both ends, empty and non-empty data, and nested arrays.
TEST(PlistWriter, WhatItWritesReadsBackToTheSameTree) {
    plistDict n;
    n.SetString(QStringLiteral("S"), QStringLiteral("a < b > c & d &amp; \"q\" 'a' \u00e9"));
    n.SetString(QStringLiteral("Lines"), QStringLiteral("one\n\ttwo\r\n"));
    n.SetString(QStringLiteral("key with <marks> & more\nlines"), QStringLiteral(" padded "));
    n.SetData(QStringLiteral("B"), QStringLiteral("AAECAw=="));
    n.SetData(QStringLiteral("E"), QString());
    n.SetString(QStringLiteral("Empty"), QString());
    n.SetInteger(QStringLiteral("I"), -12);
    n.SetDouble(QStringLiteral("R"), 0.1);
    n.SetBoolean(QStringLiteral("F"), false);
    n.AddArray(QStringLiteral("A"));
    auto a = n.child(QStringLiteral("A"));
    a->AppendArray();
    a->index(0)->AppendString(QStringLiteral("deep"));
    a->AppendDict();
    a->AppendBoolean(true);

    // The writer's output lacks the top dict's end tag, so it is added here for the body to read
    // as complete.
    const Body back = ReadBody(written(n) + "</dict>\n");
    ASSERT_TRUE(back.complete);
    EXPECT_EQ(back.text(), TreeText(n));
}
