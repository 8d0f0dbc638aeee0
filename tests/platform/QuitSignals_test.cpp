/*
 * Tests that QuitSignals turns SIGTERM, SIGINT, SIGHUP and the application's Quit event into one
 * Received emission from the event loop, carrying the signal number, or 0 for the Quit event.
 */
#include "platform/QuitSignals.h"
#include "support/WaitUntil.h"

#include <QCoreApplication>
#include <QEvent>
#include <csignal>
#include <gtest/gtest.h>

TEST(QuitSignals, TerminationSignalsAndTheSessionsEndArriveAsOneLoopEvent) {
    QuitSignals quit;
    QList<int> received;
    QObject::connect(&quit, &QuitSignals::Received, [&](int n) { received.append(n); });

    for (int signo : {SIGTERM, SIGINT, SIGHUP}) {
        received.clear();
        ASSERT_EQ(::raise(signo), 0);
        // Right after raise nothing is recorded yet; the number arrives only once the event loop
        // runs.
        EXPECT_TRUE(received.isEmpty()) << signo << ": nothing runs inside the handler";
        EXPECT_TRUE(WaitUntil([&] { return !received.isEmpty(); }, 5000)) << signo;
        EXPECT_EQ(received, QList<int>{signo});
    }

    received.clear();
    QEvent quitEvent(QEvent::Quit);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &quitEvent);
    EXPECT_EQ(received, QList<int>{0});
}
