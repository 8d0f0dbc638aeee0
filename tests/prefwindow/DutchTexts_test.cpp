// With the Dutch table in force, the forms' refusals and the mailbox lookup's failures are told
// in Dutch.

#include "prefwindow/AccountForm.h"
#include "prefwindow/AlertForm.h"
#include "prefwindow/MailboxLookup.h"
#include "settings/Account.h"
#include "settings/Alert.h"
#include "support/QtPrinters.h"
#include "support/ShippedDutch.h"

#include <gtest/gtest.h>

namespace {

class DutchFormTexts : public InDutch {};

TEST_F(DutchFormTexts, APortOutsideTheRangeIsRefused) {
    // Only the address and the port are set. 70000 is past 65535, so Save returns null and the
    // error is the port refusal in Dutch.
    AccountFormValues values;
    values.Email = "a@example.org";
    values.Port = "70000";
    QString error;
    EXPECT_EQ(AccountForm::Save(values, &error), nullptr);
    EXPECT_EQ(error, "De poort moet een geheel getal van 1 tot en met 65535 zijn.");
}

TEST_F(DutchFormTexts, AnAlertWithoutAnAddressIsRefused) {
    QList<std::shared_ptr<Alert>> alerts;
    QString error;
    // A whitespace-only address with no selected row is refused before anything is appended.
    EXPECT_FALSE(AlertForm::Save(alerts, -1, {"  ", 1, QString()}, &error));
    EXPECT_TRUE(alerts.isEmpty());
    EXPECT_EQ(error,
              "Een waarschuwing heeft een adres (of een deel ervan) nodig. De waarschuwing is niet bewaard.");
}

TEST_F(DutchFormTexts, ALookupThatHearsNothing) {
    // TimeoutText is read directly, with no server or lookup running.
    EXPECT_EQ(MailboxLookup::TimeoutText(), "De server antwoordde niet op tijd.");
}

} // namespace
