/*
 * Checks IMAPModule::DecodeHeader, which turns raw header bytes that hold encoded words into text,
 * along with its nesting bound, its speed on many words, and FormatCharset's alias mapping. Each
 * row of decodeCases runs through the parameterized DecodeHeader fixture under a LogCapture, so a
 * row passes only if the decode is exact and nothing was logged. A sequence test calls the decoder
 * repeatedly, moving between charsets, to show that no decoder state carries from one header into
 * the next.
 */
#include "imap/engine/IMAPModule.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace {

// One table row: name becomes the test's suffix, header is the input bytes and text the string
// DecodeHeader must return.
struct DecodeCase {
    const char* name;
    QByteArray header;
    QString text;
};

// gtest calls this overload to print a parameter, so a failing row is shown by its name instead of
// as raw header bytes.
void PrintTo(const DecodeCase& c, std::ostream* os) {
    *os << c.name;
}

class DecodeHeader : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeHeader, Decodes) {
    LogCapture log;
    // The expected text is compared whole, so blanks between joined encoded words must be gone
    // while blanks next to ordinary words stay.
    EXPECT_EQ(IMAPModule::DecodeHeader(GetParam().header), GetParam().text);
    // A header said to decode to itself does.
    if (IMAPModule::DecodesToItself(GetParam().header)) {
        // DecodesToItself must agree with the table: if it says a header is unchanged, the
        // expected text must equal the bytes read as Latin-1. So for raw_utf8_kept it has to
        // answer false, since reading those UTF-8 bytes as Latin-1 would not give the expected
        // umlauts.
        EXPECT_EQ(GetParam().text, QString::fromLatin1(GetParam().header));
    }
    // No row may log, including malformed words, unknown charsets and unreadable Base64, which all
    // decode quietly.
    EXPECT_TRUE(log.lines().isEmpty());
}

// Malformed words come back byte for byte: a question mark inside, an unknown encoding letter, a
// missing closing ?= or an empty charset. A stray opener before a good word keeps only the opener,
// so =?=?utf-8?Q?a?= gives =?a. An unknown charset reads the bytes as UTF-8 when they are valid
// UTF-8 and as Latin-1 otherwise. A character whose bytes are spread over adjacent words is
// rebuilt whole, even when one of those words names a language after an asterisk.
const DecodeCase decodeCases[] = {
    {"plain_text_unchanged", "Hello there", "Hello there"},
    {"raw_utf8_kept",
     "Gr\xc3\xbc\xc3\x9f"
     "e",
     QString::fromUtf8("Grüße")},
    {"raw_latin1_read_as_latin1", "caf\xe9", QString::fromUtf8("café")},
    {"base64_word", "=?UTF-8?B?SGVsbG8=?=", "Hello"},
    {"q_word_with_underscore_and_hex_blank", "=?iso-8859-1?Q?a_b=20c?=", "a b c"},
    {"q_escape_5F_is_underscore", "=?utf-8?Q?snake=5Fcase?=", "snake_case"},
    {"lower_case_letters", "=?utf-8?q?x?= =?utf-8?b?eQ==?=", "xy"},
    {"two_adjacent_words_join", "=?UTF-8?Q?Hel?= =?UTF-8?Q?lo?=", "Hello"},
    {"three_adjacent_words_join", "=?UTF-8?Q?a?=  =?UTF-8?Q?b?=\t\r\n =?UTF-8?Q?c?=", "abc"},
    {"word_then_ordinary_word_keeps_blank", "=?UTF-8?Q?Re:?= hello", "Re: hello"},
    {"ordinary_text_between_words_kept", "=?UTF-8?Q?a?= and =?UTF-8?Q?b?=", "a and b"},
    {"same_word_twice", "=?UTF-8?Q?x?= - =?UTF-8?Q?x?=", "x - x"},
    {"b_words_differing_only_in_case", "=?utf-8?B?YWJj?= / =?utf-8?B?YWJD?=", "abc / abC"},
    {"utf8_multibyte", "=?UTF-8?B?R3LDvMOfZQ==?=", QString::fromUtf8("Grüße")},
    {"latin2_charset", "=?ISO-8859-2?Q?=B3?=", QString::fromUtf8("ł")},
    {"alias_utf7", "=?UTF7?Q?Hi_Mom_-+Jjo--!?=", QString::fromUtf8("Hi Mom -☺-!")},
    {"alias_utf7_optional", "=?UTF-7-O?Q?+AKM-1?=", QString::fromUtf8("£1")},
    {"alias_koi8_ru", "=?KOI8-RU?Q?=F0?=", QString::fromUtf8("П")},
    {"alias_hebrew_logical", "=?ISO-8859-8-I?Q?=F9?=", QString::fromUtf8("ש")},
    {"alias_arabic_explicit", "=?csISO88596E?Q?=C7?=", QString::fromUtf8("ا")},
    {"alias_gsm", "=?GSM7?Q?=00?=", QString::fromUtf8("@")},
    {"unknown_charset_valid_utf8", "=?x-made-up?Q?caf=C3=A9?=", QString::fromUtf8("café")},
    {"unknown_charset_latin1", "=?x-made-up?Q?caf=E9?=", QString::fromUtf8("café")},
    {"question_mark_breaks_word", "=?UTF-8?Q?a?b?=", "=?UTF-8?Q?a?b?="},
    {"other_letter_left_alone", "=?UTF-8?X?abc?=", "=?UTF-8?X?abc?="},
    {"missing_end_left_alone", "=?UTF-8?Q?abc", "=?UTF-8?Q?abc"},
    {"word_after_stray_opener", "=?=?utf-8?Q?a?=", "=?a"},
    {"empty_encoded_text",
     "x=?utf-8?Q?"
     "?=y",
     "xy"},
    {"empty_charset_left_alone", "=??Q?a?=", "=??Q?a?="},
    {"decoded_word_decoded_again", "=?utf-8?B?PT91dGYtOD9RP2hpPz0=?=", "hi"},
    {"malformed_base64_as_far_as_it_goes", "=?utf-8?B?YW*Jj?=", "abc"},
    {"character_split_across_two_q_words", "=?UTF-8?Q?pasi=C5=BEad=C4?= =?UTF-8?Q?=97jim=C5=B3?=",
     QString::fromUtf8("pasi\u017Ead\u0117jim\u0173")},
    {"character_split_across_two_b_words",
     "=?UTF-8?B?cGFzacW+YWTE?=\r\n =?UTF-8?B?l2ppbcWz?=", QString::fromUtf8("pasi\u017Ead\u0117jim\u0173")},
    {"character_split_across_three_words",
     "=?utf-8?Q?=E2?= =?UTF-8?Q?=82?= =?utf-8?Q?=AC_5?=", QString::fromUtf8("\u20AC 5")},
    {"character_split_across_words_with_a_language",
     "=?UTF-8*lt?Q?=C4?= =?UTF-8?Q?=97?=", QString::fromUtf8("\u0117")},
    {"charset_with_a_language_suffix", "=?ISO-8859-2*CS?Q?=A9=C8?=", QString::fromUtf8("\u0160\u010C")},
    {"base64_charset_with_a_language_suffix",
     "=?utf-8*en-US?B?R3LDvMOfZSBhdXMgS8O2bG4=?=", QString::fromUtf8("Gr\u00FC\u00DFe aus K\u00F6ln")},
};

// The lambda turns each row's name into the test suffix, so names must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Headers, DecodeHeader, ::testing::ValuesIn(decodeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Headers decoded one after another, in the same charsets and in others: what one leaves
// unfinished (a character cut short, a UTF-7 shift) must not carry over into the next.
TEST(DecodeHeaderSequence, EachHeaderStartsAfresh) {
    // Order matters. The lone lead byte =C3 gives empty text, and the next row's lone =A9 gives
    // one U+FFFD rather than é, which shows the lead byte was not kept for the next call. The same
    // holds after the charset is spelled in lower case, and a UTF-7 shift left open does not turn
    // the next row's abc into Base64.
    const struct {
        const char* name;
        QByteArray header;
        QString text;
    } rows[] = {
        {"character cut short at the end", "=?UTF-8?Q?=C3?=", ""},
        {"its second byte alone, same charset", "=?UTF-8?Q?=A9?=", QStringLiteral("\ufffd")},
        {"whole character, same charset", "=?UTF-8?Q?=C3=A9?=", QStringLiteral("\u00e9")},
        {"same charset in other letters", "=?utf-8?Q?=C3?=", ""},
        {"second byte after the other spelling", "=?UTF-8?Q?=A9?=", QStringLiteral("\ufffd")},
        {"UTF-7 left shifted", "=?UTF-7?Q?+AKM?=", QStringLiteral("\u00a3")},
        {"UTF-7 plain letters after it", "=?UTF-7?Q?abc?=", "abc"},
        {"another charset", "=?ISO-8859-2?Q?=B3?=", QStringLiteral("\u0142")},
        {"unknown charset", "=?x-made-up?Q?caf=E9?=", QStringLiteral("caf\u00e9")},
        {"back to UTF-8", "=?UTF-8?Q?=C3=A9?=", QStringLiteral("\u00e9")},
    };
    LogCapture log;
    // A second pass puts the last row, UTF-8 after an unknown charset, right before the first row,
    // so state cannot leak across the wrap either.
    for (int round = 0; round < 2; ++round)
        for (const auto& row : rows)
            EXPECT_EQ(IMAPModule::DecodeHeader(row.header), row.text) << row.name;
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST(DecodeHeaderRounds, EndWithinTheirBound) {
    // Each level of nesting needs one more round; past the bound what is left stays encoded.
    QByteArray header = "x";
    // Twenty wraps: each pass Base64-encodes the previous header inside a new word, so the
    // innermost x lies twenty decodes deep.
    for (int i = 0; i < 20; ++i)
        header = "=?utf-8?B?" + header.toBase64() + "?=";
    const QString decoded = IMAPModule::DecodeHeader(header);
    // Still starting with an encoded word shows the rounds stopped before reaching x; being
    // shorter than the input shows at least one level was undone.
    EXPECT_TRUE(decoded.startsWith("=?utf-8?B?"));
    EXPECT_LT(decoded.size(), header.size());
}

TEST(DecodeHeaderRounds, ManyWordsStayLinear) {
    QByteArray header;
    // 20000 words, each followed by a blank: the blanks between encoded words vanish, and only the
    // final trailing blank survives into the result.
    for (int i = 0; i < 20000; ++i)
        header += "=?utf-8?Q?ab?= ";
    EXPECT_EQ(IMAPModule::DecodeHeader(header), QString("ab").repeated(20000) + ' ');
}

TEST(FormatCharset, MapsAliasesOnly) {
    // Only aliases are rewritten to a canonical name. A name that needs no mapping comes back
    // unchanged, keeping its lower case, and empty stays empty.
    EXPECT_EQ(IMAPModule::FormatCharset("unicode-1-1-utf-7"), "UTF-7");
    EXPECT_EQ(IMAPModule::FormatCharset("ISO_8859-6-I"), "ISO-8859-6");
    EXPECT_EQ(IMAPModule::FormatCharset("utf-8"), "utf-8");
    EXPECT_EQ(IMAPModule::FormatCharset(""), "");
}

} // namespace
