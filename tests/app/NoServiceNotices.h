#pragma once

#include "app/Notifier.h"
#include "app/NotifyWindow.h"
#include "settings/MyPref.h"
#include "support/WaitUntil.h"

#include <QApplication>
#include <QDBusConnection>
#include <gtest/gtest.h>

// Notices with no notification service: a notifier bound on a bus that cannot be reached, so
// its notices are windows of the program's own. Those still open are closed after each test.
class NoServiceNotices : public ::testing::Test {
protected:
    void SetUp() override {
        const QDBusConnection none =
            QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/vantler-bus"), "none");
        MyPref::GrowlRunning = notifier.OpenGrowl(none);
    }
    void TearDown() override {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<NotifyWindow*>(w))
                w->close();
        SpinEventLoop(10);
        MyPref::Release();
    }
    Notifier notifier;
};
