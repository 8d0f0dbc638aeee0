// Where a window goes so that its title bar stays within reach of the pointer.

#include "platform/desktop/WindowPlace.h"

#include <QMargins>
#include <gtest/gtest.h>
#include <ostream>

static inline void PrintTo(const QRect& r, std::ostream* os) {
    *os << r.x() << ',' << r.y() << ' ' << r.width() << 'x' << r.height();
}

namespace {

// openbox's frame: a border of 1 and a title bar of 20 above, 5 below.
const QMargins Openbox(1, 20, 1, 5);
const QRect Screen(0, 0, 1024, 768);
const QRect BelowPanel(0, 32, 1024, 736); // a dock of 32 along the top
const QRect Right(1024, 0, 1280, 1024);   // a second screen to the right

struct PlaceCase {
    const char* name;
    QRect content;
    QMargins frame; // around the content
    QList<QRect> areas;
    QRect placed;
};

const PlaceCase kCases[] = {
    {"frame above the screen", {0, 0, 628, 292}, Openbox, {Screen}, {1, 20, 628, 292}},
    {"frame inside stays", {300, 200, 628, 292}, Openbox, {Screen}, {300, 200, 628, 292}},
    {"frame touching every edge stays", {1, 20, 1022, 743}, Openbox, {Screen}, {1, 20, 1022, 743}},
    {"title bar under a dock", {100, 10, 628, 292}, Openbox, {BelowPanel}, {100, 52, 628, 292}},
    {"title bar half above the screen", {300, 10, 628, 292}, Openbox, {Screen}, {300, 20, 628, 292}},
    {"title bar above the top of every screen",
     {300, -10, 628, 292},
     Openbox,
     {Screen, Right},
     {300, 20, 628, 292}},
    {"partly past the left edge stays", {-300, 100, 628, 292}, Openbox, {Screen}, {-300, 100, 628, 292}},
    {"partly past the right edge stays", {800, 300, 628, 292}, Openbox, {Screen}, {800, 300, 628, 292}},
    {"partly past the bottom edge stays", {300, 600, 628, 292}, Openbox, {Screen}, {300, 600, 628, 292}},
    {"partly past the lower right corner stays",
     {900, 700, 628, 292},
     Openbox,
     {Screen},
     {900, 700, 628, 292}},
    {"a grip of the title bar left of the right edge stays",
     {985, 100, 628, 292},
     Openbox,
     {Screen},
     {985, 100, 628, 292}},
    {"less than a grip left of the right edge",
     {986, 100, 628, 292},
     Openbox,
     {Screen},
     {395, 100, 628, 292}},
    {"a grip of the title bar right of the left edge stays",
     {-589, 100, 628, 292},
     Openbox,
     {Screen},
     {-589, 100, 628, 292}},
    {"less than a grip right of the left edge", {-590, 100, 628, 292}, Openbox, {Screen}, {1, 100, 628, 292}},
    {"a window narrower than a grip stays", {1000, 100, 20, 50}, Openbox, {Screen}, {1000, 100, 20, 50}},
    {"stored place on a screen no longer there",
     {3000, 2000, 628, 292},
     Openbox,
     {Screen},
     {395, 471, 628, 292}},
    {"on the second screen stays", {1500, 300, 628, 292}, Openbox, {Screen, Right}, {1500, 300, 628, 292}},
    {"across two screens stays", {700, 300, 628, 292}, Openbox, {Screen, Right}, {700, 300, 628, 292}},
    {"title bar on the second screen, below the first, stays",
     {900, 800, 628, 292},
     Openbox,
     {Screen, Right},
     {900, 800, 628, 292}},
    {"title bar above both screens goes into the one mostly under it",
     {900, -50, 628, 292},
     Openbox,
     {Screen, Right},
     {1025, 20, 628, 292}},
    {"off every screen goes to the primary one",
     {-2000, 100, 628, 292},
     Openbox,
     {Screen, Right},
     {1, 100, 628, 292}},
    {"in the corner no screen covers goes to the primary one",
     {200, 850, 628, 292},
     Openbox,
     {Screen, Right},
     {200, 471, 628, 292}},
    {"wider than the screen", {100, 100, 1500, 292}, Openbox, {Screen}, {1, 100, 1022, 292}},
    {"taller than the screen", {100, 100, 628, 900}, Openbox, {Screen}, {100, 20, 628, 743}},
    {"wider than one screen, across two, stays",
     {500, 300, 1500, 292},
     Openbox,
     {Screen, Right},
     {500, 300, 1500, 292}},
    {"wider than both screens is cut to both",
     {100, 100, 3000, 292},
     Openbox,
     {Screen, Right},
     {1, 100, 2302, 292}},
    {"no frame: the content's top row is kept on the screen",
     {-5, -5, 628, 292},
     {},
     {Screen},
     {0, 0, 628, 292}},
    {"no frame, partly past the right edge, stays", {900, 100, 628, 292}, {}, {Screen}, {900, 100, 628, 292}},
    {"no screen at all leaves it", {-500, -500, 628, 292}, Openbox, {}, {-500, -500, 628, 292}},
};

// A window is moved only where its title bar is out of reach, so one the user placed partly
// off the screens or across two of them opens where it was left.
TEST(WindowPlace, OnlyAWindowWhoseTitleBarIsOutOfReachIsMoved) {
    for (const PlaceCase& c : kCases) {
        const QRect frame = c.content.marginsAdded(c.frame);
        const QRect placed = WindowPlace::ContentWithinReach(c.content, frame, c.areas);
        EXPECT_EQ(placed, c.placed) << c.name;
        // The window is placed again at every showing: once placed, it stays.
        EXPECT_EQ(WindowPlace::ContentWithinReach(placed, placed.marginsAdded(c.frame), c.areas), placed)
            << c.name;
    }
}

// A window already moved at its showing by its content alone, before the frame was known, is
// then moved with its whole frame inside one screen.
const PlaceCase kInsideCases[] = {
    {"frame within an area stays", {300, 200, 628, 292}, Openbox, {Screen}, {300, 200, 628, 292}},
    {"border past the bottom edge moved up", {300, 476, 628, 292}, Openbox, {Screen}, {300, 471, 628, 292}},
    {"across two screens goes into the one mostly under it",
     {900, 300, 628, 292},
     Openbox,
     {Screen, Right},
     {1025, 300, 628, 292}},
    {"on no screen goes to the primary one",
     {-2000, 100, 628, 292},
     Openbox,
     {Screen, Right},
     {1, 100, 628, 292}},
    {"larger than the screen", {100, 100, 1500, 900}, Openbox, {Screen}, {1, 20, 1022, 743}},
    {"no screen at all leaves it", {-500, -500, 628, 292}, Openbox, {}, {-500, -500, 628, 292}},
};

TEST(WindowPlace, AMoveIsFinishedWithTheWholeFrameInside) {
    for (const PlaceCase& c : kInsideCases)
        EXPECT_EQ(WindowPlace::ContentInside(c.content, c.content.marginsAdded(c.frame), c.areas), c.placed)
            << c.name;
}

} // namespace
