/*
 * Tests PasswordCipher's authenticated encryption of passwords and the Base64 helper. Encrypt
 * seals data under a text key into nonce, ciphertext and tag. Decrypt gives back the data, or on
 * any mismatch an empty result and one log line without secrets. When the caller passes an ok
 * flag, Decrypt logs nothing. Only offset zero is accepted, Base64 encoding wraps lines at a given
 * width, and decoding skips white space.
 */
#include "platform/Base64.h"
#include "platform/PasswordCipher.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {
// The key used by most cases; the refusal test checks that its text never appears in a logged
// line.
const QString kKey = QStringLiteral("Koffers Wander Q");

struct RoundTrip {
    const char* name;
    QByteArray data;
    QString key;
};
// Lets gtest show a case by its name in failure output instead of dumping its bytes.
void PrintTo(const RoundTrip& c, std::ostream* os) {
    *os << c.name;
}

class CipherRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(CipherRoundTrip, DecryptGivesBackWhatEncryptWasGiven) {
    const auto& c = GetParam();
    LogCapture log;
    const QByteArray sealed = PasswordCipher::Encrypt(c.data, c.key, 0);
    // nonce || ciphertext || tag
    EXPECT_EQ(sealed.size(), 12 + c.data.size() + 16);
    EXPECT_EQ(PasswordCipher::Decrypt(sealed, c.key, 0), c.data);
    bool ok = false;
    EXPECT_EQ(PasswordCipher::Decrypt(sealed, c.key, 0, &ok), c.data);
    EXPECT_TRUE(ok);
    // A successful round trip logs nothing.
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join(u'\n').toStdString();
}

// The last two keys are not 16 bytes long. The second has 16 characters, but é takes two UTF-8
// bytes, so any key handling by character count would show.
INSTANTIATE_TEST_SUITE_P(
    Cases, CipherRoundTrip,
    ::testing::Values(RoundTrip{"empty", QByteArray(), kKey}, RoundTrip{"short", "secret", kKey},
                      RoundTrip{"long_password", QByteArray(70, 'p'), kKey},
                      RoundTrip{"utf8_password", QStringLiteral("wachtwoord-\u00e9\u20ac").toUtf8(), kKey},
                      RoundTrip{"bytes_with_nul", QByteArray("a\0b\xff", 4), kKey},
                      RoundTrip{"key_not_16_bytes", "secret", QStringLiteral("a longer key than sixteen")},
                      RoundTrip{"key_16_chars_not_16_bytes", "secret",
                                QStringLiteral("\u00e9123456789012345")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PasswordCipher, EveryCallUsesAFreshNonce) {
    const QByteArray a = PasswordCipher::Encrypt("secret", kKey, 0);
    const QByteArray b = PasswordCipher::Encrypt("secret", kKey, 0);
    // The first 12 bytes are the nonce; equal inputs must still differ there, and so in the whole
    // sealed text.
    EXPECT_NE(a.left(12), b.left(12));
    EXPECT_NE(a, b);
}

struct Refused {
    const char* name;
    QByteArray data;
    QString key;
};
void PrintTo(const Refused& c, std::ostream* os) {
    *os << c.name;
}

class CipherRefuses : public ::testing::TestWithParam<Refused> {};

// Whatever was wrong, the result is empty, exactly one line is logged, and that line holds
// neither key nor any deciphered byte.
TEST_P(CipherRefuses, GivesEmptyTextAndOneLineWithoutSecrets) {
    const auto& c = GetParam();
    LogCapture log;
    EXPECT_TRUE(PasswordCipher::Decrypt(c.data, c.key, 0).isEmpty());
    ASSERT_EQ(log.lines().size(), 1);
    const QString line = log.lines().first();
    EXPECT_FALSE(line.contains(kKey));
    EXPECT_FALSE(line.contains(QStringLiteral("Wrong Key Here!!")));
    EXPECT_FALSE(line.contains(QStringLiteral("hunter2")));

    // Asked whether it worked, it says so and leaves the telling to the caller (who knows whose
    // password it was): nothing is logged.
    log.clear();
    bool ok = true;
    EXPECT_TRUE(PasswordCipher::Decrypt(c.data, c.key, 0, &ok).isEmpty());
    EXPECT_FALSE(ok);
    EXPECT_TRUE(log.lines().isEmpty());
}

// Seals the password used by the refused cases; each call gives new bytes because the nonce is
// fresh.
QByteArray sealed() {
    return PasswordCipher::Encrypt("hunter2", kKey, 0);
}

QByteArray flipped(qsizetype at) {
    QByteArray bytes = sealed();
    // A negative position counts from the end: flipped(-1) changes the tag's last byte,
    // flipped(12) the first ciphertext byte and flipped(0) the first nonce byte.
    bytes[at < 0 ? bytes.size() + at : at] ^= 0x01;
    return bytes;
}

// cut_short keeps 20 bytes, fewer than nonce plus tag (28). tag_cut_off removes the 16-byte tag.
// not_enciphered passes the plain text itself.
INSTANTIATE_TEST_SUITE_P(Cases, CipherRefuses,
                         ::testing::Values(Refused{"wrong_key", sealed(), QStringLiteral("Wrong Key Here!!")},
                                           Refused{"changed_nonce", flipped(0), kKey},
                                           Refused{"changed_ciphertext", flipped(12), kKey},
                                           Refused{"changed_tag", flipped(-1), kKey},
                                           Refused{"cut_short", sealed().left(20), kKey},
                                           Refused{"tag_cut_off", sealed().chopped(16), kKey},
                                           Refused{"not_enciphered", "hunter2", kKey}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PasswordCipher, OnlyOffsetZeroIsSupported) {
    LogCapture log;
    // An unsupported offset is refused on both sides, and each refusal logs one line.
    EXPECT_TRUE(PasswordCipher::Encrypt("secret", kKey, 3).isEmpty());
    EXPECT_TRUE(PasswordCipher::Decrypt(sealed(), kKey, 1).isEmpty());
    EXPECT_EQ(log.lines().size(), 2);
}

TEST(Base64, WrapsAt76CharactersWithLineFeeds) {
    const QByteArray bytes(100, '\x5a');
    // Example: 100 bytes encode to 136 characters, which split into lines of 76 and 60.
    const QString text = Base64::Encode(bytes, 76);
    const QStringList lines = text.split(u'\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].size(), 76);
    EXPECT_EQ(lines[0] + lines[1], QString::fromLatin1(bytes.toBase64()));
    // 57 bytes give exactly 76 characters and need no break, so none is added at the end; 58 bytes
    // give 80 characters and need one.
    EXPECT_FALSE(Base64::Encode(QByteArray(57, 'x'), 76).contains(u'\n'));
    EXPECT_TRUE(Base64::Encode(QByteArray(58, 'x'), 76).contains(u'\n'));
}

TEST(Base64, DecodeIgnoresWhiteSpaceAndRefusesOtherText) {
    const QByteArray bytes(100, '\x5a');
    QString wrapped = Base64::Encode(bytes, 76);
    EXPECT_EQ(Base64::Decode(wrapped), bytes);
    // As other writers and readers lay a value out over lines: indentation, CR LF, blanks.
    EXPECT_EQ(Base64::Decode(QStringLiteral("\t\t") + wrapped.replace(u'\n', QStringLiteral("\r\n\t\t ")) +
                             QStringLiteral("\n")),
              bytes);
    EXPECT_TRUE(Base64::Decode(QStringLiteral("not*base64")).isEmpty());
    // Non-ASCII characters are refused like any other text outside the alphabet.
    EXPECT_TRUE(Base64::Decode(QStringLiteral("\u00e9\u00e9\u00e9\u00e9")).isEmpty());
    EXPECT_TRUE(Base64::Decode(QString()).isEmpty());
}
} // namespace
