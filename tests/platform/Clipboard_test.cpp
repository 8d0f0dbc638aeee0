#include "platform/Clipboard.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

// This program has only a QCoreApplication: no graphical session to hold a clipboard.
TEST(Clipboard, WithoutAGraphicalSessionTheTextIsKeptInTheProcessWithALogLine) {
    LogCapture log;
    ASSERT_FALSE(Clipboard::IsSystemClipboard());
    Clipboard::SetText(QStringLiteral("one\rtwo\r"));
    EXPECT_EQ(Clipboard::Text(), QStringLiteral("one\rtwo\r"));
    EXPECT_EQ(log.bodies(), QStringList{" Clipboard: no graphical session, 8 characters kept in the process"});
    Clipboard::SetText(QString());
    EXPECT_EQ(Clipboard::Text(), QString());
}
