// The mail window's place under a window manager, which frames the window with a title bar:
// closed and opened again, as at every start of the program, it stays where the user left it.

#include "checker/IMAPWin.h"
#include "settings/MyPref.h"
#include "support/DesktopSession.h"
#include "support/WaitUntil.h"

#include <QApplication>
#include <QCloseEvent>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <ostream>

// Places print as x,y in failure messages.
static inline void PrintTo(const QPoint& point, std::ostream* os) {
    *os << point.x() << ',' << point.y();
}

namespace {

// The window's content as the X server places it (not as Qt believes): its absolute corner.
QPoint PlacedOnScreen(const QWidget& window) {
    QProcess xwininfo;
    xwininfo.start("xwininfo", {"-id", QString::number(window.winId())});
    if (!xwininfo.waitForFinished(10000))
        return {};
    const QString out = QString::fromLatin1(xwininfo.readAllStandardOutput());
    auto value = [&](const char* label) {
        return QRegularExpression(QString(label) + R"(:\s*(-?\d+))").match(out).captured(1).toInt();
    };
    return {value("Absolute upper-left X"), value("Absolute upper-left Y")};
}

// Shows the window and waits until the window manager has framed it and it stands still.
bool ShowFramed(QWidget& window) {
    window.show();
    QPoint last(-1, -1);
    int still = 0;
    return WaitUntil(
        [&] {
            if (!window.isVisible() || window.frameGeometry() == window.geometry())
                return false;
            const QPoint now = PlacedOnScreen(window);
            still = now == last ? still + 1 : 0;
            last = now;
            return still >= 3;
        },
        10000);
}

void CloseAsTheUserDoes(QWidget& window) {
    QCloseEvent close;
    QApplication::sendEvent(&window, &close);
}

TEST(MailWindowPlace, StaysWhereTheUserLeftItAcrossRestartsUnderAWindowManager) {
    ASSERT_TRUE(DesktopSession::Available());
    ASSERT_TRUE(DesktopSession::StartWindowManager());
    MyPref::Preferences = MyPrefs{};

    // The user moves the window by dragging its title bar (here the window manager is asked
    // to move the frame) and closes it.
    QPoint left;
    {
        IMAPWin window;
        ASSERT_TRUE(ShowFramed(window));
        const int titleBar = window.geometry().y() - window.frameGeometry().y();
        EXPECT_GT(titleBar, 0) << "no frame: is the window manager running?";
        QProcess::execute("xdotool",
                          {"search", "--sync", "--name", "^Mail$", "windowmove", "--sync", "300", "200"});
        ASSERT_TRUE(WaitUntil([&] { return PlacedOnScreen(window) != QPoint(0, 0); }, 5000));
        ASSERT_TRUE(ShowFramed(window));
        left = PlacedOnScreen(window);
        EXPECT_NE(left, QPoint());
        CloseAsTheUserDoes(window);
        EXPECT_FALSE(window.isVisible());
    }
    // Three starts: each opens the window where the last one closed it.
    for (int start = 1; start <= 3; ++start) {
        SCOPED_TRACE(start);
        IMAPWin window;
        ASSERT_TRUE(ShowFramed(window));
        EXPECT_EQ(PlacedOnScreen(window), left);
        EXPECT_EQ(window.geometry().topLeft(), left);
        EXPECT_EQ(window.size(), QSize(628, 292));
        CloseAsTheUserDoes(window);
    }
    DesktopSession::Screenshot(QStringLiteral("mail-window-place.png"));
    MyPref::Preferences = MyPrefs{};
}

} // namespace
