/*
 * Tests the about window, which is reached only through the static Instance and Current accessors.
 * The first test checks the labels, the size and the idle timer of a fresh window. The others
 * check that Instance hands back one shared window, that a press on the window or any label closes
 * it, and that a running timer closes it by itself. TearDown closes any window still current and
 * lets the loop delete it, so the next Instance builds a new one.
 */
#include "app/AboutWindow.h"
#include "support/WaitUntil.h"

#include <QCoreApplication>
#include <QDate>
#include <QLabel>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
// Only a press is sent, with no release, so the window must close on the press alone; sendEvent
// delivers it at once, which lets the caller test Current on the very next line.
void Click(QWidget* target) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), target->mapToGlobal(QPointF(5, 5)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
}

// Closed windows are deleted on the next turn of the loop.
bool Gone() {
    SpinEventLoop(5);
    return AboutWindow::Current() == nullptr;
}

class AboutWindowTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (AboutWindow* w = AboutWindow::Current())
            w->close();
        SpinEventLoop(5);
    }
};
} // namespace

TEST_F(AboutWindowTest, ShowsNameVersionAndBuildDateOfTheBuild) {
    AboutWindow* w = AboutWindow::Instance();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->size(), QSize(300, 247));
    EXPECT_TRUE(w->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(w->StaticText1->text(), QStringLiteral("Vantler"));

    // Four numbers from the project version, missing ones as 0.
    QStringList numbers = QStringLiteral(VANTLER_TEST_VERSION).split(QLatin1Char('.'));
    while (numbers.size() < 4)
        numbers << QStringLiteral("0");
    EXPECT_EQ(w->StaticText2->text(), QStringLiteral("Version ") + numbers.join(QLatin1Char('.')));

    const QRegularExpression dateLine(QStringLiteral("^Build date: (\\d{4}-\\d{2}-\\d{2})$"));
    const auto m = dateLine.match(w->StaticText3->text());
    ASSERT_TRUE(m.hasMatch()) << w->StaticText3->text().toStdString();
    EXPECT_TRUE(QDate::fromString(m.captured(1), Qt::ISODate).isValid());
    EXPECT_FALSE(w->Timer1->isActive()) << "only the start-up switches the timer on";
    EXPECT_EQ(w->Timer1->interval(), 4000);
}

TEST_F(AboutWindowTest, OneWindowAtATimeAndAClickAnywhereClosesIt) {
    for (const char* target : {"background", "StaticText1", "StaticText2", "StaticText3"}) {
        AboutWindow* w = AboutWindow::Instance();
        EXPECT_EQ(AboutWindow::Instance(), w) << target;
        QWidget* where = w;
        if (QString::fromUtf8(target) != QStringLiteral("background"))
            where = w->findChild<QLabel*>(QString::fromUtf8(target));
        ASSERT_TRUE(where) << target;
        Click(where);
        EXPECT_EQ(AboutWindow::Current(), nullptr) << target << ": the accessor never gives a closing window";
        ASSERT_TRUE(Gone()) << target;
    }
}

TEST_F(AboutWindowTest, SplashClosesWhenItsTimeIsUpAndAboutMeanwhileKeepsIt) {
    AboutWindow* splash = AboutWindow::Instance();
    splash->Timer1->start();
    // Choosing About meanwhile gives the same window, whose timer still runs.
    EXPECT_EQ(AboutWindow::Instance(), splash);
    EXPECT_TRUE(splash->Timer1->isActive());
    // The 8000 ms limit is twice the 4000 ms interval checked in the first test, which leaves room
    // for the timeout and the deferred delete to run.
    ASSERT_TRUE(WaitUntil([] { return AboutWindow::Current() == nullptr; }, 8000));

    // Made anew afterwards, it stays until clicked.
    AboutWindow* about = AboutWindow::Instance();
    EXPECT_FALSE(about->Timer1->isActive());
}

TEST_F(AboutWindowTest, AClickBeforeTheSplashTimeEndsItAndTheTimerDiesWithIt) {
    AboutWindow* splash = AboutWindow::Instance();
    QPointer<QTimer> timer = splash->Timer1;
    timer->start();
    Click(splash);
    ASSERT_TRUE(Gone());
    // A QPointer turns null only when its object is deleted, so this shows the timer went with the
    // closed window instead of outliving it.
    EXPECT_TRUE(timer.isNull());
}
