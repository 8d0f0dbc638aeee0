/*
 * Tests EmailHeaders and EmailMessage. Headers are parsed from raw message bytes into name and
 * value fields whose bytes stay undecoded, and lookups by name ignore letter case. A message keeps
 * its source byte for byte and splits off the body after the header block. A memory test measures
 * heap growth while parsing, to hold field storage to a small multiple of the source's own size.
 * heapInUse reads the sanitizer's counter under the address sanitizer and glibc's mallinfo2
 * otherwise.
 */
#include "platform/EmailMessage.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>
#if defined(__SANITIZE_ADDRESS__)
// Declared by hand because the sanitizer runtime supplies it; it is used only when the build
// defines __SANITIZE_ADDRESS__.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

TEST(EmailHeaders, ReadsFieldsAsTheMessageHasThem) {
    using Fields = QList<QPair<QByteArray, QByteArray>>;
    const struct {
        const char* name;
        QByteArray source;
        Fields fields;
        QByteArray headerSource; // the part the header block takes
    } rows[] = {
        {"CR LF line ends",
         "From: a@x\r\nSubject: hi\r\n\r\nbody\r\n",
         {{"From", "a@x"}, {"Subject", "hi"}},
         "From: a@x\r\nSubject: hi\r\n\r\n"},
        {"bare LF line ends",
         "From: a@x\nSubject: hi\n\nbody\n",
         {{"From", "a@x"}, {"Subject", "hi"}},
         "From: a@x\nSubject: hi\n\n"},
        {"folded field unfolded, its blanks kept",
         "Subject: one\r\n two\r\n\tthree\r\n\r\n",
         {{"Subject", "one two\tthree"}},
         "Subject: one\r\n two\r\n\tthree\r\n\r\n"},
        {"no blank after the colon, blanks around the value trimmed",
         "X-A:v\r\nX-B:   w  \r\n\r\n",
         {{"X-A", "v"}, {"X-B", "w"}},
         "X-A:v\r\nX-B:   w  \r\n\r\n"},
        {"empty value",
         "X-Empty:\r\nX-Next: n\r\n\r\n",
         {{"X-Empty", ""}, {"X-Next", "n"}},
         "X-Empty:\r\nX-Next: n\r\n\r\n"},
        {"headers only, no empty line",
         "Subject: s\r\nFrom: f",
         {{"Subject", "s"}, {"From", "f"}},
         "Subject: s\r\nFrom: f"},
        {"a line without a colon is no field",
         "From a@x Mon Jan  1 00:00:00 2026\r\nSubject: s\r\n\r\n",
         {{"Subject", "s"}},
         "From a@x Mon Jan  1 00:00:00 2026\r\nSubject: s\r\n\r\n"},
        {"a continuation before any field is passed over",
         " stray\r\nSubject: s\r\n\r\n",
         {{"Subject", "s"}},
         " stray\r\nSubject: s\r\n\r\n"},
        {"a name with a blank is no field",
         "Bad Name: v\r\nOk: w\r\n\r\n",
         {{"Ok", "w"}},
         "Bad Name: v\r\nOk: w\r\n\r\n"},
        {"8-bit and encoded-word values stay bytes",
         "Subject: =?UTF-8?Q?K=C3=B6ln?=\r\nX-Raw: caf\xc3\xa9 \xff\r\n\r\n",
         {{"Subject", "=?UTF-8?Q?K=C3=B6ln?="}, {"X-Raw", "caf\xc3\xa9 \xff"}},
         "Subject: =?UTF-8?Q?K=C3=B6ln?=\r\nX-Raw: caf\xc3\xa9 \xff\r\n\r\n"},
        {"a header line in the body is not read", "A: 1\r\n\r\nB: 2\r\n", {{"A", "1"}}, "A: 1\r\n\r\n"},
        {"empty source", "", {}, ""},
        {"body only", "\r\nbody", {}, "\r\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row checks three views of one parse: the field list, the exact slice of source
        // taken as the header block including its closing empty line, and a count that matches the
        // field list. For example, "body only" starts with an empty line, so the block is just CR
        // LF and there are no fields.
        const EmailHeaders headers(row.source);
        EXPECT_EQ(headers.Fields(), row.fields);
        EXPECT_EQ(headers.Source(), row.headerSource);
        EXPECT_EQ(headers.Count(), row.fields.size());
    }
}

namespace {

// Bytes the program holds on the heap now (the address sanitizer's count when it runs).
size_t heapInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    // Total bytes handed out by malloc, as glibc reports them.
    return mallinfo2().uordblks;
#endif
}

} // namespace

// Fields are kept as places in the header block: short header lines cost a small multiple of
// their own size, not two byte arrays and a pair each.
TEST(EmailHeaders, ManyShortLinesCostASmallMultipleOfTheirSize) {
    const struct {
        const char* name;
        QByteArray line;
        int lines;
    } rows[] = {
        {"8 MiB of five-byte lines", "a:b\r\n", 8 * 1024 * 1024 / 5},
        {"4 MiB of folded lines", "X: a\r\n b\r\n", 4 * 1024 * 1024 / 11},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Example: 8 MiB / 5 gives 1677721 lines of "a:b\r\n", which is 8388605 bytes of source,
        // so the heap may grow by at most 33554420 bytes.
        const QByteArray source = row.line.repeated(row.lines);
        const size_t before = heapInUse();
        const EmailHeaders headers(source);
        // Measured while headers is still alive, so the figure is what the parsed fields keep, not
        // any temporary peak freed during parsing.
        const size_t held = heapInUse() - before;
        EXPECT_EQ(headers.Count(), row.lines);
        // The last field shows folding still unfolds at this scale: "X: a\r\n b" reads as "a b".
        EXPECT_EQ(headers.Value(row.lines - 1), row.line.startsWith("a:") ? "b" : "a b");
        EXPECT_LE(held, size_t(4 * source.size())) << held << " bytes held for " << source.size();
    }
}

TEST(EmailHeaders, LooksUpNamesWithoutRegardToLetterCase) {
    // Values("Received") gathers "one" and "two" in source order although the two names differ in
    // letter case.
    const EmailHeaders headers("Received: one\r\nSUBJECT: s\r\nreceived: two\r\n\r\n");
    EXPECT_EQ(headers.Value("subject"), "s");
    EXPECT_EQ(headers.Values("Received"), QList<QByteArray>({"one", "two"}));
    EXPECT_TRUE(headers.Contains("RECEIVED"));
    EXPECT_FALSE(headers.Contains("From"));
    EXPECT_EQ(headers.Value("From"), "");
    // Lookups by index go by position in the header block. An index outside 0..Count()-1, such as
    // 3 or -1, gives an empty value rather than failing.
    EXPECT_EQ(headers.Name(1), "SUBJECT");
    EXPECT_EQ(headers.Value(2), "two");
    EXPECT_EQ(headers.Name(3), "");
    EXPECT_EQ(headers.Value(-1), "");
}

TEST(EmailMessage, KeepsTheSourceExactlyAndSplitsOffTheBody) {
    QByteArray source = "From: =?ISO-8859-1?Q?J=F6rg?= <j@x>\r\nSubject: s\r\nMessage-ID: <1@x>\r\n"
                        "Date: Sat, 12 Dec 2026 09:08:07 +0000\r\n\r\n";
    // The explicit length 10 is needed because the literal holds a NUL. The body mixes NUL, a 0xff
    // byte, bare CR and bare LF, so any line-end normalizing or text decoding of the body would
    // show.
    const QByteArray body = QByteArray("line\r\n\0\xff\r", 10) + "\nbare LF\nCR alone\rend";
    source += body;
    const EmailMessage message(source);
    EXPECT_TRUE(message.Source() == source);
    EXPECT_TRUE(message.RawSource() == source);
    EXPECT_TRUE(message.Body() == body);
    EXPECT_EQ(message.From(), "=?ISO-8859-1?Q?J=F6rg?= <j@x>");
    EXPECT_EQ(message.Subject(), "s");
    EXPECT_EQ(message.MessageID(), "<1@x>");
    EXPECT_EQ(message.Date(), "Sat, 12 Dec 2026 09:08:07 +0000");

    EmailMessage replaced(source);
    // SetSource replaces the parse too: headers and body both come from the new source, and
    // nothing remains of the old one.
    replaced.SetSource("Subject: other\r\n\r\nx");
    EXPECT_EQ(replaced.Subject(), "other");
    EXPECT_EQ(replaced.Headers()->Count(), 1);
    EXPECT_EQ(replaced.Body(), "x");

    // A default-built message still has a headers object, so Headers() can be dereferenced without
    // a null check.
    const EmailMessage empty;
    ASSERT_TRUE(empty.Headers());
    EXPECT_EQ(empty.Headers()->Count(), 0);
    EXPECT_EQ(empty.Body(), "");
}
