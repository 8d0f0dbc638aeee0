// Mailbox names in modified UTF-7: names servers list decode to what the user typed, typed
// names encode to what servers list, and a name that is no modified UTF-7 decodes to nothing
// (never a crash or a loop), so its bytes are kept.

#include "imap/records/MailboxName.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

struct Spelling {
    const char* name;
    QByteArray wire;
    QString text;
};

const Spelling Spellings[] = {
    {"plain ASCII", "INBOX", "INBOX"},
    {"one letter in a shift", "Entw&APw-rfe", QString::fromUtf8("Entwürfe")},
    {"ampersand", "A&-B", "A&B"},
    {"ampersand then minus", "&--", "&-"},
    {"a whole name in a shift", "&ZeVnLIqe-", QString::fromUtf8("日本語")},
    {"comma for slash, and a path", "~peter/mail/&U,BTFw-/&ZeVnLIqe-",
     QString::fromUtf8("~peter/mail/台北/日本語")},
    {"non-BMP via surrogates", "&2D3eAA-", QString::fromUtf8("\xf0\x9f\x98\x80")},
    {"two shifts", "&AOQ-x&APY-", QString::fromUtf8("äxö")},
    {"empty", "", ""},
};

} // namespace

TEST(MailboxName, DecodesAndEncodesEachSpelling) {
    for (const Spelling& row : Spellings) {
        SCOPED_TRACE(row.name);
        const std::optional<QString> decoded = MailboxName::Decode(row.wire);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(*decoded, row.text);
        EXPECT_EQ(MailboxName::Encode(row.text), row.wire);
    }
}

TEST(MailboxName, WhatIsNoModifiedUtf7DecodesToNothing) {
    const struct {
        const char* name;
        QByteArray wire;
    } rows[] = {
        {"ampersand alone", "&"},
        {"ampersand at the end", "A&"},
        {"unterminated shift", "&ZeVnLIqe"},
        {"bad base64: slash instead of comma", "&U/BTFw-"},
        {"bad base64: padding", "&APw=-"},
        {"bad base64: blank", "&AP w-"},
        {"bits left over for no whole character", "&AP-"},
        {"filling bits not zero", "&APx-"},
        {"lone high surrogate", "&2D0-"},
        {"lone low surrogate", "&3gA-"},
        {"surrogates the wrong way round", "&3gDYPQ-"},
        {"printable ASCII hidden in a shift", "&AGE-"},
        {"ampersand hidden in a shift", "&ACY-"},
        {"eight-bit bytes (a name sent in UTF-8)", "Entw\xc3\xbcrfe"},
        {"control character", "a\tb"},
        {"NUL", QByteArray("a\0b", 3)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(MailboxName::Decode(row.wire).has_value());
    }
}

// A name that does not decode is shown as the server's bytes, read as UTF-8, and logged once.
TEST(MailboxName, ShownKeepsTheBytesOfANameThatDoesNotDecode) {
    EXPECT_EQ(MailboxName::Shown("Entw&APw-rfe"), QString::fromUtf8("Entwürfe"));
    LogCapture log;
    EXPECT_EQ(MailboxName::Shown("Entw\xc3\xbcrfe"), QString::fromUtf8("Entwürfe"));
    EXPECT_EQ(MailboxName::Shown("&ZeVnLIqe"), "&ZeVnLIqe");
    EXPECT_EQ(log.lines().size(), 2);
    EXPECT_TRUE(log.contains("MailboxName.Shown")) << log.lines().join('\n').toStdString();
}

TEST(MailboxName, MatchesTheTypedNameTheEncodedNameAndInboxInAnyCase) {
    const struct {
        const char* name;
        QByteArray wire;
        QString wanted;
        bool matches;
    } rows[] = {
        {"typed with an umlaut", "Entw&APw-rfe", QString::fromUtf8("Entwürfe"), true},
        {"typed with an ampersand", "A&-B", "A&B", true},
        {"typed in Japanese", "&ZeVnLIqe-", QString::fromUtf8("日本語"), true},
        {"stored as the server spells it", "Entw&APw-rfe", "Entw&APw-rfe", true},
        {"inbox in small letters", "INBOX", "inbox", true},
        {"server's Inbox for a stored INBOX", "Inbox", "INBOX", true},
        {"other names keep their letter case", "entw&APw-rfe", QString::fromUtf8("Entwürfe"), false},
        {"a different name", "Entw&APw-rfe", "Entwurfe", false},
        {"a name that does not decode, by its bytes", "&ZeVnLIqe", "&ZeVnLIqe", true},
        {"a name in UTF-8 by its bytes", "Entw\xc3\xbcrfe", QString::fromUtf8("Entwürfe"), true},
        {"decoded text is no match for another spelling", "A&-B", "A&B ", false},
    };
    // Names are matched on every check: one that does not decode is no news each time.
    LogCapture log;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(MailboxName::Matches(row.wire, row.wanted), row.matches);
    }
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
}

// Every character survives a round trip, whatever mixture of ASCII, "&" and others it is in.
TEST(MailboxName, EncodedNamesDecodeToThemselves) {
    const QString names[] = {
        QString::fromUtf8("&&"),      QString::fromUtf8("a-&-b"),
        QString::fromUtf8("ü&ü"),     QString::fromUtf8("Ü\xf0\x9f\x98\x80x日"),
        QString::fromUtf8("Ωαβγδεζ"), QString::fromUtf8("\xc2\x80"),
    };
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray wire = MailboxName::Encode(name);
        for (const char c : wire)
            EXPECT_TRUE(c >= 0x20 && c <= 0x7e);
        EXPECT_EQ(MailboxName::Decode(wire), std::optional<QString>(name));
    }
}
