// The check cycle's plain logic: sender, subject and size texts, the size sort, counts and
// summaries, when a check is due, seen keys, the announcement's steps and sounds, the submenu's
// contents and the message files.

#include "checker/AccountMenuModel.h"
#include "checker/Announcement.h"
#include "checker/CheckCycle.h"
#include "checker/CheckTimes.h"
#include "checker/ColumnWidths.h"
#include "checker/CountTexts.h"
#include "checker/MessageTableModel.h"
#include "checker/MessageTexts.h"
#include "checker/SeenKeys.h"
#include "platform/ShownText.h"
#include "support/QtPrinters.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace {

// One row of the sender table: a From header and the display name and address expected from it,
// with name becoming the generated test's name.
struct SenderCase {
    const char* name;
    QString from;
    QString wantName;
    QString wantAddress;
};

class SenderTexts : public ::testing::TestWithParam<SenderCase> {};

// Both helpers read the same From text on their own, so a row can expect a name and an address
// that disagree, as with the blank header whose name is "Unknown" while its address is the blanks
// unchanged.
TEST_P(SenderTexts, NameAndAddress) {
    const SenderCase& c = GetParam();
    EXPECT_EQ(MessageTexts::GetName(c.from), c.wantName);
    EXPECT_EQ(MessageTexts::GetAddress(c.from), c.wantAddress);
}

// The lambda gives each instance the row's name, so a failing row shows as
// Table/SenderTexts.TwoEntries and not by index; there only the first entry counts, and "<> Ann >"
// gives the name "Ann" with an empty address.
INSTANTIATE_TEST_SUITE_P(
    Table, SenderTexts,
    ::testing::Values(
        SenderCase{"DisplayNameAndAddress", "Ann Lee <ann@example.org>", "Ann Lee", "ann@example.org"},
        SenderCase{"AddressAlone", "ann@example.org", "ann@example.org", "ann@example.org"},
        SenderCase{"AddressInBrackets", "<ann@example.org>", "ann@example.org", "ann@example.org"},
        SenderCase{"TwoEntries", "Ann <ann@example.org>, Bob <bob@example.org>", "Ann", "ann@example.org"},
        SenderCase{"AtSignAlone", "@", "@", "@"}, SenderCase{"Blank", "   ", "Unknown", "   "},
        SenderCase{"UnclosedBracket", "Ann <ann@example.org", "Ann", "ann@example.org"},
        SenderCase{"StrayClosingBracket", "ann@example.org>", "ann@example.org>", "ann@example.org"},
        SenderCase{"TextAfterTheBrackets", "<> Ann >", "Ann", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The table fits removing at most once, in this order and only at the front: a case-insensitive
// "Re: " with its blank, then "[-] ", then "[--] "; so "[--] [-] x" loses only "[--] " because
// "[-] " was not at the front when its turn came, and "Re:Hello" keeps its prefix for want of the
// blank.
TEST(SubjectAndSize, SubjectsLoseOneReplyAndOneMarkerEach) {
    const QList<QPair<QString, QString>> cases = {
        {"Re: Hello", "Hello"},
        {"RE: RE: Hello", "RE: Hello"},
        {"[-] RE: x", "RE: x"},
        {"RE: [--] x", "x"},
        {"Re:Hello", "Re:Hello"},
        {"rE: [-] [--] x", "x"},
        {"[--] [-] x", "[-] x"},
        {"", ""},
        {"RE: ", ""},
    };
    // The input is streamed into the failure message so a failing case names itself.
    for (const auto& [in, want] : cases)
        EXPECT_EQ(MessageTexts::CleanSubject(in), want) << in.toStdString();
}

// Up to 1048576 bytes the text is kilobytes with two decimals (1048576 / 1024 = 1024.00 Kb); one
// byte more switches to megabytes, and there is no larger unit, so 1536 MB stays "1536.00 Mb".
TEST(SubjectAndSize, SizesInKilobytesUpToOneMegabyteAndTheSortReadsThemBack) {
    EXPECT_EQ(MessageTexts::SizeText(2048), "2.00 Kb");
    EXPECT_EQ(MessageTexts::SizeText(1048576), "1024.00 Kb");
    EXPECT_EQ(MessageTexts::SizeText(1048577), "1.00 Mb");
    EXPECT_EQ(MessageTexts::SizeText(0), "0.00 Kb");
    EXPECT_EQ(MessageTexts::SizeText(1536.0 * 1048576), "1536.00 Mb");
    // Reading back multiplies by 1048576 for "Mb" and by 1024 for any other unit, so "3 bytes"
    // gives 3072; a number that cannot be read, or no text, gives 0.
    EXPECT_DOUBLE_EQ(MessageTexts::SizeBytes("1.50 Mb"), 1.5 * 1048576);
    EXPECT_DOUBLE_EQ(MessageTexts::SizeBytes("900.00 Kb"), 900 * 1024);
    EXPECT_DOUBLE_EQ(MessageTexts::SizeBytes("3 bytes"), 3 * 1024);
    EXPECT_DOUBLE_EQ(MessageTexts::SizeBytes("junk Mb"), 0);
    EXPECT_DOUBLE_EQ(MessageTexts::SizeBytes(""), 0);

    // Ascending by size: 2 Kb, 900 Kb, 1 Mb; other columns by text; the UIDs stay with their rows.
    MessageTableModel rows;
    // Each row carries SizeBytes of its size text, so the size column can be ordered by that
    // number rather than by text.
    auto row = [](const QString& size, const QString& name, quint32 uid) {
        return MessageTableModel::Row{size, name, name + "@x", "s", uid, MessageTexts::SizeBytes(size)};
    };
    rows.AddRow(row("1.00 Mb", "carol", 3));
    rows.AddRow(row("2.00 Kb", "Bob", 1));
    rows.AddRow(row("900.00 Kb", "alice", 2));
    rows.Flush();
    // As text the order would be "1.00 Mb", "2.00 Kb", "900.00 Kb" (UIDs 3, 1, 2); by byte value
    // it is 2048, 921600, 1048576, so the UIDs come out 1, 2, 3.
    rows.sort(0, Qt::AscendingOrder);
    EXPECT_EQ((QList<quint32>{rows.At(0).uid, rows.At(1).uid, rows.At(2).uid}), (QList<quint32>{1, 2, 3}));
    rows.sort(0, Qt::DescendingOrder);
    EXPECT_EQ((QList<quint32>{rows.At(0).uid, rows.At(1).uid, rows.At(2).uid}), (QList<quint32>{3, 2, 1}));
    // The name column ignores case: plain code-point order would put "Bob" ahead of "alice".
    rows.sort(1, Qt::AscendingOrder);
    EXPECT_EQ((QStringList{rows.At(0).name, rows.At(1).name, rows.At(2).name}),
              (QStringList{"alice", "Bob", "carol"}));
    // The address moved with its name, so sorting reorders whole rows.
    EXPECT_EQ(rows.At(0).address, "alice@x");
    // A new listing keeps the chosen order.
    rows.DeleteAllRows();
    rows.AddRow(row("1.00 Kb", "zed", 9));
    rows.AddRow(row("1.00 Kb", "amy", 8));
    rows.Flush();
    rows.Resort();
    EXPECT_EQ(rows.At(0).name, "amy");
}

// The account title shows its count in parentheses even when it is zero.
TEST(Counts, TitlesLabelsSummariesAndTheTrayTotal) {
    EXPECT_EQ(CountTexts::AccountTitle("a@b.c", 3), "a@b.c (3)");
    EXPECT_EQ(CountTexts::AccountTitle("a@b.c", 0), "a@b.c (0)");
    EXPECT_EQ(CountTexts::CountLabel(12345, "Messages"), "12345 Messages");
    const QString one = " bericht op server.", many = " berichten op server.";
    // The singular text is chosen only for exactly one; zero and three both take the plural, and
    // the label word goes in front of it only when the flag is set.
    EXPECT_EQ(CountTexts::Summary(1, false, "Unseen", one, many), "1 bericht op server.");
    EXPECT_EQ(CountTexts::Summary(3, false, "Unseen", one, many), "3 berichten op server.");
    EXPECT_EQ(CountTexts::Summary(3, true, "Unseen", one, many), "3 Unseen berichten op server.");
    EXPECT_EQ(CountTexts::Summary(0, true, "Unseen", one, many), "0 Unseen berichten op server.");
    // Counts below one give an empty title, so no zero or negative number is shown.
    EXPECT_EQ(CheckCycle::CountTitle(7), "7");
    EXPECT_EQ(CheckCycle::CountTitle(0), "");
    EXPECT_EQ(CheckCycle::CountTitle(-2), "");
}

// Elapsed seconds are weighed against an interval in minutes: 1300 − 1000 = 300 s equals 5 × 60,
// so that check is not due yet, while 300.5 s is.
TEST(DueTimes, StrictlyMoreThanTheIntervalOrForcedOrNeverChecked) {
    struct Case {
        bool force;
        bool ever;
        double now;
        double last;
        int interval;
        bool due;
    };
    // A last time of −200 with a 20-minute interval needs more than 1200 s, so 1000 is not due and
    // 1001 is; 0x7fffffff minutes times 60 would not fit in an int, and the table expects a plain
    // "not due".
    const QList<Case> cases = {
        {false, true, 1300, 1000, 5, false}, // exactly the interval is not yet due
        {false, true, 1300.5, 1000, 5, true},
        {false, true, 1000.1, 1000, 0, true}, // interval 0: every tick
        {true, true, 1000, 1000, 5, true},
        {false, false, 0, 0, 5, true},        // the first check of a window
        {false, true, 100, 1000, 5, false},   // a clock that went back cannot happen here
        {false, true, 1000, -200, 20, false}, // moved back by the first summary
        {false, true, 1001, -200, 20, true},
        {false, true, 1e9, 0, 0x7fffffff, false}, // huge intervals do not overflow
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckTimes::IsDue(c.force, c.ever, c.now, c.last, c.interval), c.due)
            << c.now << " " << c.last << " " << c.interval;
}

// A key is the MD5 of the Message-ID followed by the Date; Add returns true only for a key not
// held yet.
TEST(SeenKeysTest, MessageIdAndDateMakeTheKeyAndTheUidOnlyWhenBothAreMissing) {
    SeenKeys keys;
    EXPECT_TRUE(keys.Add(SeenKeys::KeyOf("<a@x>", "Mon, 1 Jan 2024", 1)));
    // Same Message-ID and date under another UID: a copy of the same message, so it is refused.
    EXPECT_FALSE(keys.Add(SeenKeys::KeyOf("<a@x>", "Mon, 1 Jan 2024", 2))); // a copy: same key
    EXPECT_TRUE(keys.Add(SeenKeys::KeyOf("<a@x>", "Tue, 2 Jan 2024", 1)));
    // With both texts empty the UID alone makes the key, so UIDs 5 and 6 differ and a second 6 is
    // refused.
    EXPECT_TRUE(keys.Add(SeenKeys::KeyOf({}, {}, 5)));
    EXPECT_TRUE(keys.Add(SeenKeys::KeyOf({}, {}, 6)));
    EXPECT_FALSE(keys.Add(SeenKeys::KeyOf({}, {}, 6)));
    // The digest of "<a@x>" joined directly to "d", with no separator; the UID takes no part in
    // it.
    EXPECT_EQ(SeenKeys::KeyOf("<a@x>", "d", 1), QCryptographicHash::hash("<a@x>d", QCryptographicHash::Md5));
    // Four distinct keys: two from the Message-ID and date pairs and two from bare UIDs.
    EXPECT_EQ(keys.Count(), 4);
    // A key of another length is kept apart from the others all the same.
    EXPECT_TRUE(keys.Add("a key that is no digest"));
    EXPECT_FALSE(keys.Add("a key that is no digest"));
    EXPECT_TRUE(keys.Contains("a key that is no digest"));
    EXPECT_EQ(keys.Count(), 5);
}

// The announcement: account side by notification type, then every matching alert.
TEST(AnnouncementTest, StepsByNotificationTypeThenEveryMatchingAlert) {
    using Step = Announcement::Step;
    // Texts: the From label, the subject prefix and the name used for alert notices.
    const Announcement::Texts texts{"From", "Ond: ", "Alerts"};
    // Name and subject shown isolated, each on its own line whatever they hold.
    const QString text = "From: " + ShownText::Of("Ann") + "\nOnd: " + ShownText::Of("Hi");
    // The newline in the sender becomes a blank inside the isolated name, so a sender cannot add a
    // forged subject line; the notice keeps exactly two lines.
    EXPECT_EQ(Announcement::Text(texts, "Ann\nOnd: forged", "Hi"),
              "From: " + ShownText::Of("Ann Ond: forged") + "\nOnd: " + ShownText::Of("Hi"));
    EXPECT_EQ(Announcement::Text(texts, "Ann", "Hi"), text);
    // Account side: address, notification type 3, not sticky, sound 5 and no own sound file.
    Announcement::AccountSide account{"me@x.org", 3, false, 5, {}};
    // The account's notice uses the account address as both name and title; the sound step carries
    // only its number.
    const Step notice{Step::Notice, "me@x.org", "me@x.org", text, false, 0, {}};
    const Step sound5{Step::Sound, {}, {}, {}, false, 5, {}};
    const Step alertNotice{Step::Notice, "Alerts", "me@x.org", text, true, 0, {}};

    // Type 3 gives the notice followed by the sound, type 2 only the notice and type 1 only the
    // sound; every other type shown gives nothing.
    EXPECT_EQ(Announcement::Plan(account, {}, texts, "Ann", "ann@y.org", "Hi"),
              (QList<Step>{notice, sound5}));
    account.notifyType = 2;
    EXPECT_EQ(Announcement::Plan(account, {}, texts, "Ann", "ann@y.org", "Hi"), (QList<Step>{notice}));
    account.notifyType = 1;
    EXPECT_EQ(Announcement::Plan(account, {}, texts, "Ann", "ann@y.org", "Hi"), (QList<Step>{sound5}));
    for (int type : {0, 4, 5, -1}) {
        account.notifyType = type;
        EXPECT_TRUE(Announcement::Plan(account, {}, texts, "Ann", "ann@y.org", "Hi").isEmpty()) << type;
    }
    // Type 0 still fires the alerts; two matching alerts fire in order; case is ignored; an
    // empty fragment matches nothing.
    const QList<Announcement::AlertSide> alerts = {
        {"ANN@", 2, {}}, {"", 3, {}}, {"nobody", 4, {}}, {"y.org", 15, "/s/own.wav"}};
    account.notifyType = 0;
    // With type 0 only the alerts speak, each as a sticky notice named "Alerts" followed by its
    // sound, which is the row minus one: row 2 gives 1 and row 15 gives 14 with its file.
    EXPECT_EQ(Announcement::Plan(account, alerts, texts, "Ann", "ann@y.org", "Hi"),
              (QList<Step>{alertNotice, Step{Step::Sound, {}, {}, {}, false, 1, {}}, alertNotice,
                           Step{Step::Sound, {}, {}, {}, false, 14, "/s/own.wav"}}));
    // A sticky account's notice is sticky; the alert's always is.
    account.notifyType = 2;
    // A sticky account turns its own notice sticky.
    account.sticky = true;
    EXPECT_TRUE(Announcement::Plan(account, {}, texts, "Ann", "a@b", "Hi").value(0).sticky);
}

// Only rows 2 to 13 (sounds 1 to 12) play, and row 15 (sound 14) plays only with a file; rows 0,
// 1, 14, −1 and 16, and row 15 without a file, give the notice alone.
TEST(AnnouncementTest, SoundRows) {
    // Alert rows as stored: the sound number is the row minus one.
    struct Row {
        int row;
        QString file;
        int plays; // 0: nothing
    };
    const QList<Row> alertRows = {{2, {}, 1}, {13, {}, 12}, {15, "/f.wav", 14}, {15, {}, 0},      {0, {}, 0},
                                  {1, {}, 0}, {14, {}, 0},  {-1, {}, 0},        {16, "/f.wav", 0}};
    const Announcement::Texts texts{"From", "Ond: ", "Alerts"};
    for (const Row& r : alertRows) {
        const QList<Announcement::Step> steps =
            Announcement::Plan({"me@x", 0, false, 0, {}}, {{"a@", r.row, r.file}}, texts, "A", "a@b", "s");
        ASSERT_FALSE(steps.isEmpty());
        if (r.plays == 0) {
            EXPECT_EQ(steps.size(), 1) << r.row;
        } else {
            ASSERT_EQ(steps.size(), 2) << r.row;
            EXPECT_EQ(steps[1].sound, r.plays) << r.row;
        }
    }
    // Account sound numbers: 13, 14 without a file, 0 and -1 play nothing.
    for (int number : {13, 0, -1, 15})
        EXPECT_FALSE(Announcement::Plays(number, "/f.wav")) << number;
    EXPECT_FALSE(Announcement::Plays(14, {}));
    EXPECT_TRUE(Announcement::Plays(14, "/f.wav"));
    EXPECT_TRUE(Announcement::Plays(1, {}));
    EXPECT_TRUE(Announcement::Plays(12, {}));
}

// Name and address together identify a sender: the same name at another address gets its own
// entry. Senders keep the order first met, and each lists its subjects in the order they were
// added.
TEST(Submenu, SendersByNameAndAddressInFirstOrderBrowseFirst) {
    AccountMenuModel menu;
    menu.Add("Ann", "ann@x.org", "one", 1);
    menu.Add("Bob", "bob@x.org", "two", 2);
    menu.Add("Ann", "ann@other.org", "three", 3); // same name, another address: its own sender
    menu.Add("Ann", "ann@x.org", "four", 4);
    // Titles are shown texts; senders are told apart by the server's texts.
    QStringList lines = menu.Lines("Browse");
    for (QString& line : lines) {
        const qsizetype indent = line.startsWith("  ") ? 2 : 0;
        line = line.left(indent) + ShownText::Plain(line.mid(indent));
    }
    EXPECT_EQ(lines, (QStringList{"Ann", "  one", "  four", "Bob", "  two", "Ann", "  three"}));
    // The model holds the raw name; isolation is applied only to the lines it lists.
    EXPECT_EQ(menu.Senders()[0].name, "Ann"); // kept as sent; shown texts are made for listed items
    menu.SetBrowse();
    EXPECT_EQ(menu.Lines("Browse").first(), "Browse");
    EXPECT_EQ(menu.Senders()[0].subjects[1].uid, 4u);
    // Clear also removes the Browse entry that SetBrowse added.
    menu.Clear();
    EXPECT_TRUE(menu.Lines("Browse").isEmpty());
}

namespace {
// The fill callback builds the model; the other fields are the expected top-level line count and
// that level's first and last lines.
struct CapCase {
    const char* name;
    std::function<void(AccountMenuModel&)> fill;
    qsizetype senderLines; // top-level lines (senders and the more item)
    QString firstSender;
    QString lastLine; // of the top level
};

// n senders, each with one message; sender i has UID uidOf(i).
std::function<void(AccountMenuModel&)> Senders(int n, std::function<quint32(int)> uidOf) {
    return [n, uidOf](AccountMenuModel& m) {
        for (int i = 0; i < n; ++i)
            m.Add(QString("s%1").arg(i), QString("s%1@x.org").arg(i), "hi", uidOf(i));
    };
}
} // namespace

// At most 200 senders are listed, chosen by newest UID, and one "... N more" line counts the rest:
// 201 senders with rising UIDs leave out s0, and 100000 keep s99800 to s99999.
TEST(Submenu, ListsTheNewestSendersAtMostThenOneItemForTheRest) {
    const auto ascending = [](int i) { return static_cast<quint32>(i + 1); };
    const CapCase cases[] = {
        {"200 senders: all listed, no more item", Senders(200, ascending), 200, "s0", "s199"},
        {"201 senders: the oldest left out, counted", Senders(201, ascending), 201, "s1", "... 1 more"},
        {"100,000 senders: 200 listed and the count of the rest", Senders(100000, ascending), 201, "s99800",
         "... 99800 more"},
        {"newest by UID, not by place in the listing", Senders(300, [](int i) { return quint32(300 - i); }),
         201, "s0", "... 100 more"},
        {"a sender's newest message counts, not its first",
         [](AccountMenuModel& m) {
             // UIDs i + 10 for s0 to s249, then s0 writes again with UID 100000 and becomes the
             // newest; the 200 kept are s0 and s51 to s249, and s1 to s50 are the 50 left out.
             Senders(250, [](int i) { return quint32(i + 10); })(m);
             m.Add("s0", "s0@x.org", "late", 100000); // the first sender wrote again, last of all
         },
         201, "s0", "... 50 more"},
    };
    for (const CapCase& c : cases) {
        AccountMenuModel menu;
        c.fill(menu);
        QStringList top; // as plain texts
        for (QString line : menu.Lines("Browse"))
            if (!line.startsWith("  "))
                top << ShownText::Plain(line);
        EXPECT_EQ(top.size(), c.senderLines) << c.name;
        EXPECT_EQ(top.value(0), c.firstSender) << c.name;
        EXPECT_EQ(top.value(top.size() - 1), c.lastLine) << c.name;
        // Listed senders keep the order first met.
        const QList<qsizetype> shown = menu.ShownSenders();
        EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end())) << c.name;
    }
}

// One sender with 250 subjects (UIDs 1 to 250) keeps the 200 newest, m50 to m249, and ends with an
// indented "... 50 more": one sender line, 200 subjects and one remainder line.
TEST(Submenu, ASendersSubjectsAreCappedLikeTheSenders) {
    AccountMenuModel menu;
    for (int i = 0; i < 250; ++i)
        menu.Add("Ann", "ann@x.org", QString("m%1").arg(i), static_cast<quint32>(i + 1));
    QStringList lines = menu.Lines("Browse");
    for (QString& line : lines)
        line = line.startsWith("  ") ? "  " + ShownText::Plain(line.mid(2)) : ShownText::Plain(line);
    ASSERT_EQ(lines.size(), 1 + 200 + 1);
    EXPECT_EQ(lines[1], "  m50"); // the 200 newest, in listing order
    EXPECT_EQ(lines[200], "  m249");
    EXPECT_EQ(lines[201], "  ... 50 more");
    // MoreText builds the remainder text straight from a count.
    EXPECT_EQ(AccountMenuModel::MoreText(99800), "... 99800 more");
}

} // namespace

namespace {

// One layout row: the column text, the viewport width in pixels, the per-column minimums and the
// pixel widths expected.
struct WidthsCase {
    const char* name;
    QString text;
    int total;
    QList<int> minimums;
    QList<int> widths;
};

class ColumnWidthTexts : public ::testing::TestWithParam<WidthsCase> {};

TEST_P(ColumnWidthTexts, Pixels) {
    const WidthsCase& c = GetParam();
    EXPECT_EQ(ColumnWidths::Parse(c.text, c.total, c.minimums), c.widths);
}

// The star column takes what the others leave: 626 − 31 − 187 − 187 = 221. With minimums the first
// column rises to 86 and the star shrinks to 626 − 86 − 187 − 187 = 166; stored pixels give 626 −
// 86 − 188 − 188 = 164. If the others already fill the list, the star keeps its minimum of 50. An
// unreadable "x" gives −1 and is left out of the sum, so on 500 the star gets 500 − 100 − 200 =
// 200.
INSTANTIATE_TEST_SUITE_P(
    Table, ColumnWidthTexts,
    ::testing::Values(
        WidthsCase{"PercentagesOfTheViewport", ColumnWidths::Default, 626, {}, {31, 187, 187, 221}},
        WidthsCase{"SizeColumnNeverNarrowerThanItsText",
                   ColumnWidths::Default,
                   626,
                   {86, 40, 40, 50},
                   {86, 187, 187, 166}},
        WidthsCase{
            "StoredPixelsWidenedLikewise", "31, 188, 188, *", 626, {86, 40, 40, 50}, {86, 188, 188, 164}},
        WidthsCase{"StarKeepsItsMinimumWhenTheOthersFillTheList",
                   "300, 300, 300, *",
                   626,
                   {86, 40, 40, 50},
                   {300, 300, 300, 50}},
        WidthsCase{
            "UnreadableEntryLeftToTheList", "x, 20%, 200, *", 500, {86, 40, 40, 50}, {-1, 100, 200, 200}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
