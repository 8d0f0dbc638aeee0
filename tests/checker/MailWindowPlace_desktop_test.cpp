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
#include <functional>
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

// The numbers of a CARDINAL property as xprop prints them ("NAME(CARDINAL) = 1, 1, 20, 5").
QList<int> Cardinals(const QStringList& arguments) {
    QProcess xprop;
    xprop.start("xprop", arguments);
    if (!xprop.waitForFinished(10000))
        return {};
    const QString out = QString::fromLatin1(xprop.readAllStandardOutput());
    const qsizetype equals = out.indexOf('=');
    QList<int> numbers;
    if (equals < 0)
        return numbers;
    for (const QString& part : out.mid(equals + 1).split(','))
        numbers << part.trimmed().toInt();
    return numbers;
}

// The window's frame as the X server has it: the content's place less the extents (left,
// right, top, bottom) the window manager announced for its frame. Empty while there is none.
QRect FrameOnScreen(const QWidget& window) {
    const QList<int> e = Cardinals({"-id", QString::number(window.winId()), "_NET_FRAME_EXTENTS"});
    if (e.size() != 4)
        return {};
    return QRect(PlacedOnScreen(window) - QPoint(e[0], e[2]),
                 window.size() + QSize(e[0] + e[1], e[2] + e[3]));
}

// The desktop's work area (the screen less the docks) as the window manager announces it.
QRect WorkArea() {
    const QList<int> area = Cardinals({"-root", "_NET_WORKAREA"});
    return area.size() >= 4 ? QRect(area[0], area[1], area[2], area[3]) : QRect();
}

// The work area, waited for: a window manager just started announces it a little later.
QRect AnnouncedWorkArea() {
    QRect area;
    WaitUntil([&] { return !(area = WorkArea()).isEmpty(); }, 5000);
    return area;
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
        const QPoint before = PlacedOnScreen(window);
        QProcess::execute("xdotool",
                          {"search", "--sync", "--name", "^Mail$", "windowmove", "--sync", "300", "200"});
        ASSERT_TRUE(WaitUntil([&] { return PlacedOnScreen(window) != before; }, 5000));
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

// Closed and shown again while the program runs (as the tray menu's browse item does), the
// window opens where the user left it, also when no place was stored when it was made.
TEST(MailWindowPlace, ShownAgainItStaysWhereTheUserLeftIt) {
    ASSERT_TRUE(DesktopSession::Available());
    ASSERT_TRUE(DesktopSession::StartWindowManager());
    MyPref::Preferences = MyPrefs{};
    IMAPWin window;
    ASSERT_TRUE(ShowFramed(window));
    const QPoint before = PlacedOnScreen(window);
    QProcess::execute("xdotool",
                      {"search", "--sync", "--name", "^Mail$", "windowmove", "--sync", "400", "250"});
    ASSERT_TRUE(WaitUntil([&] { return PlacedOnScreen(window) != before; }, 5000));
    ASSERT_TRUE(ShowFramed(window));
    const QPoint left = PlacedOnScreen(window);
    const struct {
        const char* name;
        std::function<void(IMAPWin&)> hide;
    } rows[] = {
        {"closed as the user does", CloseAsTheUserDoes},
        {"hidden by the program, as for another account", [](IMAPWin& w) { w.setVisible(false); }},
        {"closed once more", CloseAsTheUserDoes},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        row.hide(window);
        ASSERT_FALSE(window.isVisible());
        window.setVisible(true);
        ASSERT_TRUE(ShowFramed(window));
        EXPECT_EQ(PlacedOnScreen(window), left);
    }
    CloseAsTheUserDoes(window);
    MyPref::Preferences = MyPrefs{};
}

// The first opening, with no place stored: the window manager places the window, title bar
// and all, within the work area (a place of 0,0 for the content put the title bar above it).
TEST(MailWindowPlace, FirstOpeningPutsTheWholeFrameOnTheScreen) {
    ASSERT_TRUE(DesktopSession::Available());
    ASSERT_TRUE(DesktopSession::StartWindowManager());
    MyPref::Preferences = MyPrefs{};
    IMAPWin window;
    ASSERT_TRUE(ShowFramed(window));
    const QRect area = AnnouncedWorkArea();
    ASSERT_FALSE(area.isEmpty());
    EXPECT_TRUE(WaitUntil([&] { return area.contains(FrameOnScreen(window)); }, 5000))
        << "frame " << FrameOnScreen(window).x() << ',' << FrameOnScreen(window).y() << " work area "
        << area.x() << ',' << area.y();
    DesktopSession::Screenshot(QStringLiteral("mail-window-first-opening.png"));
    MyPref::Preferences = MyPrefs{};
}

// A stored place from which the frame would leave the work area is mended when the window
// opens; the mended place is what is stored next, and the window opens there again.
TEST(MailWindowPlace, AStoredPlaceOffTheScreenIsMovedOntoIt) {
    ASSERT_TRUE(DesktopSession::Available());
    ASSERT_TRUE(DesktopSession::StartWindowManager());
    const QRect area = AnnouncedWorkArea();
    ASSERT_FALSE(area.isEmpty());
    const struct {
        const char* name;
        int left, top, width, height;
    } rows[] = {
        {"title bar above the screen", 5, 5, -1, -1},
        {"left stored, top not: content at the top edge", 200, -1, -1, -1},
        {"on a screen no longer there", 3000, 2000, -1, -1},
        {"wider and taller than the screen", 10, 10, 3000, 2000},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        MyPref::Preferences = MyPrefs{};
        MyPref::Preferences.WinLeft = row.left;
        MyPref::Preferences.Wintop = row.top;
        MyPref::Preferences.WinWidth = row.width;
        MyPref::Preferences.WinHeight = row.height;
        QRect mended;
        {
            IMAPWin window;
            ASSERT_TRUE(ShowFramed(window));
            EXPECT_TRUE(WaitUntil([&] { return area.contains(FrameOnScreen(window)); }, 5000))
                << "frame " << FrameOnScreen(window).x() << ',' << FrameOnScreen(window).y() << ' '
                << FrameOnScreen(window).width() << 'x' << FrameOnScreen(window).height();
            ASSERT_TRUE(ShowFramed(window));
            mended = FrameOnScreen(window);
            CloseAsTheUserDoes(window);
        }
        IMAPWin again;
        ASSERT_TRUE(ShowFramed(again));
        EXPECT_EQ(FrameOnScreen(again), mended);
        CloseAsTheUserDoes(again);
    }
    MyPref::Preferences = MyPrefs{};
}

// A stored place from which the window lies partly past an edge of the screen, its title bar
// still within reach, is where the user left it: the window opens there and is not moved.
TEST(MailWindowPlace, AStoredPlacePartlyOffTheScreenIsKept) {
    ASSERT_TRUE(DesktopSession::Available());
    ASSERT_TRUE(DesktopSession::StartWindowManager());
    const QRect area = AnnouncedWorkArea();
    ASSERT_FALSE(area.isEmpty());
    const struct {
        const char* name;
        QPoint place;
    } rows[] = {
        {"partly past the right edge", {area.right() - 200, 300}},
        {"partly past the bottom edge", {300, area.bottom() - 150}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        MyPref::Preferences = MyPrefs{};
        MyPref::Preferences.WinLeft = row.place.x();
        MyPref::Preferences.Wintop = row.place.y();
        IMAPWin window;
        ASSERT_TRUE(ShowFramed(window));
        ASSERT_TRUE(ShowFramed(window));
        EXPECT_FALSE(area.contains(FrameOnScreen(window))) << "the row should leave the work area";
        EXPECT_EQ(PlacedOnScreen(window), row.place);
        CloseAsTheUserDoes(window);
    }
    MyPref::Preferences = MyPrefs{};
}

} // namespace
