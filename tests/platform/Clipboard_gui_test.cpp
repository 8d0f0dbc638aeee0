/*
 * Checks that, inside a graphical session, Clipboard writes to the system clipboard and reads the
 * same text back, trailing carriage return included, without logging anything.
 */
#include "platform/Clipboard.h"
#include "support/LogCapture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <gtest/gtest.h>

TEST(ClipboardGui, TheTextReachesTheSystemClipboardWithoutALogLine) {
    LogCapture log;
    ASSERT_TRUE(Clipboard::IsSystemClipboard());
    Clipboard::SetText(QStringLiteral("dumped\r"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("dumped\r"));
    EXPECT_EQ(Clipboard::Text(), QStringLiteral("dumped\r"));
    EXPECT_TRUE(log.lines().isEmpty());
}
