#include "app/NoticeStack.h"
#include "app/Notifier.h"
#include "app/NotifyWindow.h"
#include "support/DesktopSession.h"
#include "support/QtPrinters.h"
#include "support/TrayMenu.h"
#include "support/WaitUntil.h"

#include <QApplication>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>
#include <gtest/gtest.h>

// Notice windows as the X server sees them: what a compositor reads of their opacity, the
// title a window manager shows, and where they stand.
namespace {

// A window property as xprop prints it after " = " (an empty text as ""), or "" when it is not
// set.
QString XProperty(QWidget* w, const char* name) {
    const QString line =
        TrayMenu::RunTool(QStringLiteral("xprop"),
                          {QStringLiteral("-id"), QString::number(w->winId()), QString::fromLatin1(name)})
            .trimmed();
    const qsizetype at = line.indexOf(QStringLiteral(" ="));
    if (at < 0)
        return QString();
    const QString value = line.mid(at + 2).trimmed();
    return value.isEmpty() ? QStringLiteral("\"\"") : value;
}

// What a compositor reads for an opacity (Qt's rounding of level x 0xffffffff).
QString XOpacity(float alpha) {
    return QString::number(qRound64(qBound(0.0, static_cast<double>(alpha), 1.0) * 0xffffffffu));
}

QRect XGeometry(QWidget* w) {
    const QString said = TrayMenu::RunTool(
        QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QString::number(w->winId())});
    const auto at = QRegularExpression(QStringLiteral("Position: (-?\\d+),(-?\\d+)")).match(said);
    const auto size = QRegularExpression(QStringLiteral("Geometry: (\\d+)x(\\d+)")).match(said);
    if (!at.hasMatch() || !size.hasMatch())
        return {};
    return {at.captured(1).toInt(), at.captured(2).toInt(), size.captured(1).toInt(),
            size.captured(2).toInt()};
}

class NoticeWindowsOnX : public ::testing::Test {
protected:
    void SetUp() override {
        if (!DesktopSession::Available())
            GTEST_SKIP() << "needs the private desktop";
        // As the program runs: Qt would append this name to every window title.
        QGuiApplication::setApplicationDisplayName(QStringLiteral("Vantler"));
    }
    void TearDown() override {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<NotifyWindow*>(w))
                w->close();
        SpinEventLoop(50);
    }
};

TEST_F(NoticeWindowsOnX, EveryFadeStepReachesTheWindowsOpacityProperty) {
    QPointer<NotifyWindow> w = Notifier::OpenNoticeWindow(QStringLiteral("t"), QStringLiteral("d"), false);
    ASSERT_TRUE(w);
    w->StartTimer->stop(); // the test takes the steps itself
    w->Timer1->stop();
    ASSERT_TRUE(WaitUntil([&] { return XProperty(w, "_NET_WM_WINDOW_OPACITY") == XOpacity(0.0f); }, 5000))
        << XProperty(w, "_NET_WM_WINDOW_OPACITY").toStdString();
    QStringList seen, expected;
    for (int step = 1; step <= 10; ++step) {
        w->StartTimer_Action();
        expected << XOpacity(w->Alpha());
        seen << XProperty(w, "_NET_WM_WINDOW_OPACITY");
    }
    EXPECT_EQ(seen, expected) << "fade-in";
    EXPECT_EQ(seen.last(), QStringLiteral("4294967295"));
    seen.clear();
    expected.clear();
    for (int step = 1; step <= 10; ++step) {
        w->StopTimer_Action();
        expected << XOpacity(w->Alpha());
        seen << XProperty(w, "_NET_WM_WINDOW_OPACITY");
    }
    EXPECT_EQ(seen, expected) << "fade-out";
    EXPECT_LT(seen.first().toULongLong(), 4294967295ULL) << "the first step down is below opaque";
    ASSERT_TRUE(w->isVisible());
    w->StopTimer_Action();
    EXPECT_FALSE(w->isVisible()) << "the eleventh step down closes it";
}

TEST_F(NoticeWindowsOnX, TheTitleBarReadsTheTitleAlone) {
    for (const QString& title :
         {QStringLiteral("ann@example.org"), QStringLiteral("Re: déjà vu"), QString()}) {
        NotifyWindow* w = Notifier::OpenNoticeWindow(title, QStringLiteral("d"), false);
        ASSERT_TRUE(w);
        const QString quoted = QLatin1Char('"') + title + QLatin1Char('"');
        EXPECT_TRUE(WaitUntil([&] { return XProperty(w, "_NET_WM_NAME") == quoted; }, 5000))
            << XProperty(w, "_NET_WM_NAME").toStdString();
        EXPECT_EQ(XProperty(w, "WM_NAME"), quoted);
        // A later change of title reads alone too.
        w->setWindowTitle(title + QStringLiteral("!"));
        EXPECT_EQ(XProperty(w, "_NET_WM_NAME"), QLatin1Char('"') + title + QStringLiteral("!\""));
        w->close();
    }
}

TEST_F(NoticeWindowsOnX, MoreNoticesThanAColumnHoldsStandSideBySideNoneHidden) {
    QList<QPointer<NotifyWindow>> windows;
    for (int i = 0; i < 13; ++i)
        windows << Notifier::OpenNoticeWindow(QStringLiteral("n%1").arg(i), QStringLiteral("d"), false);
    SpinEventLoop(300);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QList<QRect> seen;
    for (const auto& w : windows) {
        ASSERT_TRUE(w && w->isVisible());
        const QRect r = XGeometry(w);
        ASSERT_FALSE(r.isNull());
        EXPECT_TRUE(screen.contains(r)) << w->WindowTitle.toStdString() << " lies off the screen";
        for (const QRect& other : seen)
            EXPECT_FALSE(r.intersects(other)) << w->WindowTitle.toStdString() << " lies over another notice";
        seen << r;
    }
    // The first column is the screen's right edge; the rest went to a second one.
    EXPECT_EQ(seen.first().right(), screen.right() - 2);
    EXPECT_LT(seen.last().left(), seen.first().left());
    // For a look at them: VANTLER_ARTIFACT_DIR=folder.
    if (const QString dir = qEnvironmentVariable("VANTLER_ARTIFACT_DIR"); !dir.isEmpty())
        DesktopSession::Screenshot(dir + QStringLiteral("/notices-13.png"));
}

} // namespace
