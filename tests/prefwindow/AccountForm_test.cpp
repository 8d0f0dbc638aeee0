/*
 * Checks how a stored Account becomes the values its form shows and back again. Load turns an
 * account into AccountFormValues, and Save turns them back; when the port is refused, Save returns
 * nothing and fills in the error text. The tests round-trip a fully filled account, a default one,
 * and one whose values have no row or button. They also keep an interval that is outside the usual
 * rows, and run a table of port texts through ParsePort and Save.
 */
#include "prefwindow/AccountForm.h"
#include "settings/Account.h"

#include <gtest/gtest.h>

namespace {
Account Sample() {
    // Every field differs from a default Account, so any field that Save drops or resets shows up
    // as a mismatch. The blanks in Wachtwoord and the semicolon in SoundFile are expected back
    // verbatim.
    Account account;
    account.Email = "alice@example.org";
    account.MailServer = "imap.example.org";
    account.Gebruikersnaam = "alice";
    account.Wachtwoord = " pass word ";
    account.Interval = 15;
    account.Sticky = true;
    account.Geluid = 14;
    account.SoundFile = "/home/alice/sounds/ping; rm -rf ~.wav";
    account.Port = 993;
    account.Boxname = "Work";
    account.UNSeen = true;
    account.NotifyType = 2;
    account.MsgCount = 17;
    account.UseMsgCount = true;
    return account;
}
} // namespace

TEST(AccountForm, SavingWhatWasLoadedGivesTheSameAccountWithACountOfZero) {
    const Account original = Sample();
    QString error;
    const auto saved = AccountForm::Save(AccountForm::Load(original), &error);
    ASSERT_TRUE(saved) << error.toStdString();
    EXPECT_EQ(saved->Email, original.Email);
    EXPECT_EQ(saved->MailServer, original.MailServer);
    EXPECT_EQ(saved->Gebruikersnaam, original.Gebruikersnaam);
    EXPECT_EQ(saved->Wachtwoord, original.Wachtwoord); // blanks kept: texts are stored as typed
    EXPECT_EQ(saved->Interval, 15);
    EXPECT_TRUE(saved->Sticky);
    EXPECT_EQ(saved->Geluid, 14);
    EXPECT_EQ(saved->SoundFile, original.SoundFile);
    EXPECT_EQ(saved->Port, 993);
    EXPECT_EQ(saved->Boxname, "Work");
    EXPECT_TRUE(saved->UNSeen);
    EXPECT_EQ(saved->NotifyType, 2);
    // The form values do not carry MsgCount, so it comes back as 0, while UseMsgCount keeps its
    // true value.
    EXPECT_EQ(saved->MsgCount, 0);
    EXPECT_TRUE(saved->UseMsgCount);
}

TEST(AccountForm, ANewAccountShowsItsDefaultsAndSavesThemUnchanged) {
    const AccountFormValues values = AccountForm::Load(Account());
    EXPECT_EQ(values.Port, "143");
    EXPECT_EQ(values.Mailbox, "INBOX");
    // A default account's interval shows as row 0, which saves below as 5, the first of the usual
    // rows.
    EXPECT_EQ(values.IntervalRow, 0);
    EXPECT_EQ(values.SoundRow, 1); // the separator row stands for sound number 0
    EXPECT_EQ(values.NotifyType, 0);
    const auto saved = AccountForm::Save(values, nullptr);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->Interval, 5);
    EXPECT_EQ(saved->Geluid, 0);
    EXPECT_EQ(saved->NotifyType, 0);
}

TEST(AccountForm, ValuesWithoutARowOrButtonSaveAsNone) {
    Account odd;
    odd.Interval = 0;
    odd.Geluid = 40;
    odd.NotifyType = 7;
    const AccountFormValues values = AccountForm::Load(odd);
    // Interval 0 counts as no stored interval, Geluid 40 lies past every sound row and NotifyType
    // 7 past every button, so each of them loads as -1.
    EXPECT_EQ(values.IntervalRow, -1);
    EXPECT_EQ(values.SoundRow, -1);
    EXPECT_EQ(values.NotifyType, -1);
    const auto saved = AccountForm::Save(values, nullptr);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->Interval, 0);
    // The loaded 40 is not kept: sound row -1 saves as -2.
    EXPECT_EQ(saved->Geluid, -2); // no sound, as before
    EXPECT_EQ(saved->NotifyType, 0);
}

// An interval none of the usual rows shows is kept by a form saved unchanged, and replaced only
// by a row the user chooses.
TEST(AccountForm, AnIntervalOffTheRowsIsKeptUnlessAnotherRowIsChosen) {
    // None of these values is one of the six usual intervals, so Load adds each as a seventh
    // choice; negative and very large values are included.
    for (const int stored : {1, 7, 45, 1440, -3}) {
        SCOPED_TRACE(stored);
        Account account = Sample();
        account.Interval = stored;
        AccountFormValues values = AccountForm::Load(account);
        ASSERT_GE(values.IntervalRow, 0) << "the stored interval has a row";
        EXPECT_EQ(values.IntervalChoices.size(), 7);
        EXPECT_EQ(values.IntervalChoices[values.IntervalRow], stored);
        auto saved = AccountForm::Save(values, nullptr);
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->Interval, stored);
        // Picking the row whose choice is 10 replaces the stored interval on the next Save.
        values.IntervalRow = int(values.IntervalChoices.indexOf(10));
        saved = AccountForm::Save(values, nullptr);
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->Interval, 10);
    }
}

TEST(AccountForm, PortMustBeAWholeNumberFrom1To65535) {
    const struct {
        const char* text;
        int port; // 0: refused
    } cases[] = {
        {"143", 143},
        {"993", 993},
        {" 993 ", 993},
        {"1", 1},
        {"65535", 65535},
        {"0", 0},
        {"65536", 0},
        {"-143", 0},
        {"+143", 0},
        {"", 0},
        {"   ", 0},
        {"99.5", 0},
        {"1e3", 0},
        {"14 3", 0},
        {"abc", 0},
        {"0x8f", 0},
        {"99999999999999999999", 0},
        {"١٤٣", 0}, // digits of another script
    };
    // Only surrounding blanks are forgiven. Signs, inner blanks, fractions, exponents, hex, digits
    // of another script, empty text and values past 65535 (even ones too large for an integer) are
    // refused in this table.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Each case starts from a default account's values and changes only the port text, so any
        // refusal comes from the port alone.
        AccountFormValues values = AccountForm::Load(Account());
        values.Port = QString::fromUtf8(c.text);
        const auto parsed = AccountForm::ParsePort(values.Port);
        QString error;
        const auto saved = AccountForm::Save(values, &error);
        // A port of 0 in the table marks a text that both ParsePort and Save must refuse, with
        // PortError as Save's error text.
        if (c.port) {
            EXPECT_EQ(parsed.value_or(-1), c.port);
            ASSERT_TRUE(saved);
            EXPECT_EQ(saved->Port, c.port);
        } else {
            EXPECT_FALSE(parsed);
            EXPECT_FALSE(saved);
            EXPECT_EQ(error, AccountForm::PortError());
        }
    }
}
