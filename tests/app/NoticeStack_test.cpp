/*
 * Pins down three rules of the notice code with fixed inputs. NoticeStack::Place takes a screen's
 * available area and the windows already open, and says where the next notice goes or that none
 * fits. NoticeFade steps the alpha. Notifier::ChooseRoute picks between the service, waiting, and
 * a window of the program's own.
 */
#include "app/NoticeFade.h"
#include "app/NoticeStack.h"
#include "app/Notifier.h"

#include <gtest/gtest.h>

namespace {

// A 1280 x 800 screen whose available area starts below a 24-pixel panel.
const QRect screen(0, 24, 1280, 776);
// A notice is 230 wide and keeps 2 pixels from the right edge: 1280 - 232 = 1048. Notices are 64
// high, and with a 20-pixel gap each next one starts 84 lower.
constexpr int edge = 1280 - 232;
QRect notice(int top) {
    return {edge, top, 230, 64};
}

struct StackCase {
    const char* name;
    QRect available;
    QList<QRect> open;
    std::optional<QPoint> expected; // nothing: the screen is full
};

// A column of notices from the given top down to the screen's lower edge.
QList<QRect> column(int left, int count) {
    QList<QRect> out;
    for (int i = 0; i < count; ++i)
        out << QRect(left, 39 + 84 * i, 230, 64);
    return out;
}
// A further column stands 250 to the left, a notice's width plus 20: 1048 - 250 = 798.
constexpr int second = edge - 250;

class Stacking : public ::testing::TestWithParam<StackCase> {};

TEST_P(Stacking, NewNoticeGoesBelowTheLowestAtTheEdge) {
    EXPECT_EQ(NoticeStack::Place(GetParam().available, GetParam().open), GetParam().expected);
}

// The screen's lowest row is 799, so a notice fits only if top + 64 <= 800. Below notice(652) the
// next starts at 736 and fits. Below notice(715) it would start at 799, so it goes to a new column
// at 798, top 39. A window at the edge pushes the next to its bottom + 21: 399 + 21 = 420. Windows
// whose left differs from the column's, even by a pixel, are ignored.
INSTANTIATE_TEST_SUITE_P(
    Cases, Stacking,
    ::testing::Values(
        StackCase{"NoneOpen", screen, {}, QPoint{edge, 24 + 15}},
        StackCase{"OneOpenGives84More", screen, {notice(39)}, QPoint{edge, 39 + 84}},
        StackCase{"BelowTheLowestWhateverTheOrder",
                  screen,
                  {notice(207), notice(39), notice(123)},
                  QPoint{edge, 291}},
        StackCase{"GapOfAClosedOneNotReused", screen, {notice(39), notice(207)}, QPoint{edge, 291}},
        StackCase{"AnyWindowAtTheEdgePushes", screen, {QRect(edge, 100, 400, 300)}, QPoint{edge, 420}},
        StackCase{"WindowsElsewhereIgnored",
                  screen,
                  {QRect(edge - 1, 39, 230, 64), QRect(0, 0, 1280, 800)},
                  QPoint{edge, 39}},
        StackCase{
            "FullColumnStartsASecondOneToTheLeftNotOverTheFirst", screen, {notice(715)}, QPoint{second, 39}},
        StackCase{"LastThatFitsStaysAtTheBottom", screen, {notice(652)}, QPoint{edge, 736}},
        StackCase{"SecondColumnBelowItsOwnLowest", screen, column(edge, 9) + column(second, 3),
                  QPoint{second, 291}},
        StackCase{
            "SecondScreenUsesItsLeftOffset", QRect(1280, 0, 1024, 768), {}, QPoint{1280 + 1024 - 232, 15}},
        StackCase{"SecondScreenColumnsStayOnIt",
                  QRect(1280, 0, 1024, 768),
                  {QRect(2072, 700, 230, 64)},
                  QPoint{2072 - 250, 15}},
        StackCase{"AllColumnsFullTakeAGapAClosedOneLeft", QRect(0, 24, 500, 776),
                  [] {
                      // On a 500-wide area the columns start at 268 and 18, and no third fits.
                      // With both full, the closed fourth notice of the first column, top 39 + 84
                      // * 3 = 291, is the only place left.
                      QList<QRect> open = column(268, 9) + column(18, 9);
                      open.removeAt(3); // the fourth of the first column closed
                      return open;
                  }(),
                  QPoint{268, 39 + 84 * 3}},
        StackCase{"FullScreenHasNoPlace", QRect(0, 24, 500, 776), column(268, 9) + column(18, 9),
                  std::nullopt},
        StackCase{"AGapCoveredByAnotherWindowIsNoPlace", QRect(0, 24, 500, 776),
                  [] {
                      QList<QRect> open = column(268, 9) + column(18, 9);
                      open.removeAt(3);
                      // This window spans x 300 to 399 and y 250 to 349, so it overlaps the gap at
                      // 291 to 354 and no place remains.
                      open << QRect(300, 250, 100, 100);
                      return open;
                  }(),
                  std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NoticeFade, TenStepsInReachJustAboveOneAndElevenStepsOutReachZero) {
    NoticeFade fade;
    // 0.1f is not exact in binary, so ten float additions overshoot to 1.0000001f rather than 1.
    const float expectedIn[] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.90000004f, 1.0000001f};
    for (int i = 0; i < 10; ++i) {
        const bool done = fade.StepIn();
        EXPECT_FLOAT_EQ(fade.Alpha, expectedIn[i]) << "step " << i + 1;
        EXPECT_EQ(done, i == 9) << "step " << i + 1;
    }
    EXPECT_EQ(fade.Alpha, 1.0000001f);
    for (int i = 1; i <= 10; ++i)
        ASSERT_FALSE(fade.StepOut()) << "closed early at step " << i;
    // From that overshoot, ten steps down leave a remainder just above zero, so the eleventh step
    // closes. From exactly 1.0, the tenth does.
    EXPECT_GT(fade.Alpha, 0.0f);
    EXPECT_LT(fade.Alpha, 1e-6f);
    EXPECT_TRUE(fade.StepOut());

    // From exactly 1.0 the tenth step closes.
    NoticeFade full;
    full.Alpha = 1.0f;
    int steps = 1;
    while (!full.StepOut())
        ++steps;
    EXPECT_EQ(steps, 10);
}

struct RouteCase {
    const char* name;
    bool bound, answered, installed, running;
    Notifier::Route expected;
};

class Routes : public ::testing::TestWithParam<RouteCase> {};

TEST_P(Routes, ServiceOnlyWhenBoundInstalledAndRunning) {
    const RouteCase& c = GetParam();
    EXPECT_EQ(Notifier::ChooseRoute(c.bound, c.answered, c.installed, c.running), c.expected);
}

using R = Notifier::Route;
// Without a bound binding the route is a notice window, whatever the other flags say. Bound but
// with no answer from the bus, it waits. The service is used only when it is installed and running
// as well.
INSTANTIATE_TEST_SUITE_P(
    Cases, Routes,
    ::testing::Values(RouteCase{"NotLoaded", false, true, true, true, R::NoticeWindow},
                      RouteCase{"NotLoadedNoAnswerNeeded", false, false, false, false, R::NoticeWindow},
                      RouteCase{"WaitsForTheBus", true, false, false, false, R::Wait},
                      RouteCase{"NotInstalled", true, true, false, false, R::NoticeWindow},
                      RouteCase{"InstalledNotRunning", true, true, true, false, R::NoticeWindow},
                      RouteCase{"Running", true, true, true, true, R::Service}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
