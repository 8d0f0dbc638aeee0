/*
 * Checks that a line stamped with SystemLog::LongTime reaches the capture once, stamped instead by
 * its fixed 09:08:07 clock.
 */
#include "support/LogCapture.h"
#include "platform/SystemLog.h"

#include <gtest/gtest.h>

TEST(SystemLog, SinkReceivesLinesWithTheFixedClock) {
    LogCapture log;
    SystemLog::Write(SystemLog::LongTime() + " hello");
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_EQ(log.lines().first(), LogCapture::fixedTime() + " hello");
    EXPECT_TRUE(LogCapture::fixedTime().startsWith("09:08:07"));
}
