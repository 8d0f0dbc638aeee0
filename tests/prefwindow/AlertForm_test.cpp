/*
 * Tests how AlertForm edits a shared list of alerts. Save takes the list, a selected row and the
 * typed values, and then either updates an alert in place or appends one. Delete removes the
 * selected row, and Load turns one alert into form values. Save matches addresses regardless of
 * letter case, acts on the selected row when its address matches, treats a row out of range as no
 * selection, and refuses a blank address.
 */
#include "prefwindow/AlertForm.h"
#include "settings/Alert.h"

#include <gtest/gtest.h>

namespace {
using Alerts = QList<std::shared_ptr<Alert>>;

// Builds an alert with the given address, Geluid value and sound file; the file defaults to empty
// text.
std::shared_ptr<Alert> MakeAlert(const QString& email, int row, const QString& file = {}) {
    auto alert = std::make_shared<Alert>();
    alert->Email = email;
    alert->Geluid = row;
    alert->SoundFile = file;
    return alert;
}

QStringList Emails(const Alerts& alerts) {
    QStringList emails;
    for (const auto& alert : alerts)
        emails << alert->Email;
    return emails;
}
} // namespace

TEST(AlertForm, SaveActsOnTheSelectedRowEvenWhenAnEarlierAlertHasTheSameAddress) {
    Alerts alerts{MakeAlert("boss@", 2), MakeAlert("boss@", 3), MakeAlert("news@", 4)};
    const auto first = alerts[0];
    const auto second = alerts[1];
    // Two alerts share the address, and the selected row 1 decides which one changes, not the
    // first match in the list.
    ASSERT_TRUE(AlertForm::Save(alerts, 1, {"boss@", 15, "/tmp/a.wav"}, nullptr));
    EXPECT_EQ(alerts.size(), 3);
    EXPECT_EQ(alerts[1], second); // updated in place: the announcement sees the same object
    EXPECT_EQ(second->Geluid, 15);
    EXPECT_EQ(second->SoundFile, "/tmp/a.wav");
    EXPECT_EQ(first->Geluid, 2);
}

TEST(AlertForm, AnotherAddressNeverOverwritesTheSelectedAlert) {
    Alerts alerts{MakeAlert("alice@", 2, "/a.wav"), MakeAlert("news@", 4)};
    const auto alice = alerts[0];
    // Selected alice@, typed bob@: a new alert, alice@ untouched.
    ASSERT_TRUE(AlertForm::Save(alerts, 0, {"bob@", 6, "/b.wav"}, nullptr));
    // The new alert is appended after every existing one.
    EXPECT_EQ(Emails(alerts), QStringList({"alice@", "news@", "bob@"}));
    EXPECT_EQ(alerts[0], alice);
    EXPECT_EQ(alice->Geluid, 2);
    EXPECT_EQ(alice->SoundFile, "/a.wav");
    // Selected alice@, typed the address of another alert: that alert is updated.
    ASSERT_TRUE(AlertForm::Save(alerts, 0, {"news@", 7, {}}, nullptr));
    EXPECT_EQ(alerts.size(), 3);
    EXPECT_EQ(alerts[1]->Geluid, 7);
    EXPECT_EQ(alice->Geluid, 2);
    // Letter case aside the address is the selected alert's own, as senders are matched.
    ASSERT_TRUE(AlertForm::Save(alerts, 0, {"Alice@", 9, {}}, nullptr));
    EXPECT_EQ(alerts.size(), 3);
    EXPECT_EQ(alerts[0], alice);
    EXPECT_EQ(alice->Geluid, 9);
}

TEST(AlertForm, WithoutASelectionSaveUpdatesTheSameAddressOrAppends) {
    Alerts alerts{MakeAlert("boss@", 2)};
    ASSERT_TRUE(AlertForm::Save(alerts, -1, {"boss@", 5, {}}, nullptr));
    EXPECT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0]->Geluid, 5);
    ASSERT_TRUE(AlertForm::Save(alerts, -1, {"friend@", -1, {}}, nullptr));
    EXPECT_EQ(Emails(alerts), QStringList({"boss@", "friend@"}));
    // A new alert stores -1 just as it was given.
    EXPECT_EQ(alerts[1]->Geluid, -1);
    // A row past the end is no selection.
    ASSERT_TRUE(AlertForm::Save(alerts, 7, {"other@", 0, {}}, nullptr));
    EXPECT_EQ(alerts.size(), 3);
}

TEST(AlertForm, AnEmptyAddressIsNotSaved) {
    Alerts alerts{MakeAlert("boss@", 2)};
    // Empty and whitespace-only addresses are both treated as no address.
    for (const char* email : {"", "  ", "\t"}) {
        QString error;
        EXPECT_FALSE(AlertForm::Save(alerts, 0, {email, 3, {}}, &error));
        EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_EQ(Emails(alerts), QStringList({"boss@"}));
    EXPECT_EQ(alerts[0]->Geluid, 2);
}

TEST(AlertForm, DeleteRemovesTheSelectedRowOnly) {
    Alerts alerts{MakeAlert("a@", 2), MakeAlert("a@", 3), MakeAlert("b@", 4)};
    EXPECT_TRUE(AlertForm::Delete(alerts, 1));
    EXPECT_EQ(Emails(alerts), QStringList({"a@", "b@"}));
    EXPECT_EQ(alerts[0]->Geluid, 2);
    // Row -1, and row 2 past the end of the two remaining alerts, are refused and leave the list
    // unchanged.
    EXPECT_FALSE(AlertForm::Delete(alerts, -1));
    EXPECT_FALSE(AlertForm::Delete(alerts, 2));
    EXPECT_EQ(alerts.size(), 2);
}

TEST(AlertForm, LoadShowsTheStoredRowOrNone) {
    EXPECT_EQ(AlertForm::Load(*MakeAlert("x@", 13, "/s.wav")), (AlertFormValues{"x@", 13, "/s.wav"}));
    EXPECT_EQ(AlertForm::Load(*MakeAlert("x@", -1)).SoundRow, -1);
    // Alert rows run only up to 15, so a stored 16 has no row, just like -1.
    EXPECT_EQ(AlertForm::Load(*MakeAlert("x@", 16)).SoundRow, -1);
}
