/*
 * Checks the desktop session that the desktop tests run on. A tray and a notification server must
 * be present, and a screenshot must land as a non-empty file. The notification server, the tray
 * host and the status notifier watcher must each stop or start through DesktopSession's static
 * calls.
 */
#include "support/DesktopSession.h"

#include <QFileInfo>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// The desktop that other desktop and end-to-end tests stand on: when one of these fails, the
// fixture is broken, not the program.
TEST(DesktopSession, OffersATrayANotificationServerAndScreenshots) {
    // Asserted first because every later check needs a running session.
    ASSERT_TRUE(DesktopSession::Available());
    EXPECT_TRUE(QSystemTrayIcon::isSystemTrayAvailable());
    EXPECT_TRUE(DesktopSession::NotificationServerRunning());
    QTemporaryDir dir;
    const QString shot = dir.filePath("screen.png");
    // Asserted rather than expected: if no file was written, the size check below would tell
    // nothing.
    ASSERT_TRUE(DesktopSession::Screenshot(shot));
    EXPECT_GT(QFileInfo(shot).size(), 0);
}

TEST(DesktopSession, NotificationServerStopsAndStartsAgain) {
    ASSERT_TRUE(DesktopSession::StopNotificationServer());
    EXPECT_FALSE(DesktopSession::NotificationServerRunning());
    ASSERT_TRUE(DesktopSession::StartNotificationServer());
    EXPECT_TRUE(DesktopSession::NotificationServerRunning());
}

TEST(DesktopSession, TrayHostStopsAndStartsAgain) {
    ASSERT_TRUE(DesktopSession::StopTrayHost());
    ASSERT_TRUE(DesktopSession::StartTrayHost());
    EXPECT_TRUE(QSystemTrayIcon::isSystemTrayAvailable());
}

TEST(DesktopSession, StatusNotifierWatcherStartsOnRequest) {
    ASSERT_TRUE(DesktopSession::StartStatusNotifierWatcher());
    EXPECT_TRUE(DesktopSession::StatusNotifierWatcherRunning());
}
