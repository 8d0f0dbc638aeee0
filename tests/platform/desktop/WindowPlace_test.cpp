// Where a window goes so that its frame (title bar and border) stays within a screen's
// available area.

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
    {"left of the screen", {-300, 100, 628, 292}, Openbox, {Screen}, {1, 100, 628, 292}},
    {"past the lower right corner", {900, 700, 628, 292}, Openbox, {Screen}, {395, 471, 628, 292}},
    {"stored place on a screen no longer there",
     {3000, 2000, 628, 292},
     Openbox,
     {Screen},
     {395, 471, 628, 292}},
    {"on the second screen stays", {1500, 300, 628, 292}, Openbox, {Screen, Right}, {1500, 300, 628, 292}},
    {"mostly on the second screen goes into it",
     {900, -50, 628, 292},
     Openbox,
     {Screen, Right},
     {1025, 20, 628, 292}},
    {"off every screen goes to the primary one",
     {-2000, 100, 628, 292},
     Openbox,
     {Screen, Right},
     {1, 100, 628, 292}},
    {"wider than the screen", {100, 100, 1500, 292}, Openbox, {Screen}, {1, 100, 1022, 292}},
    {"taller than the screen", {100, 100, 628, 900}, Openbox, {Screen}, {100, 20, 628, 743}},
    {"no frame: the content is kept inside", {-5, -5, 628, 292}, {}, {Screen}, {0, 0, 628, 292}},
    {"no screen at all leaves it", {-500, -500, 628, 292}, Openbox, {}, {-500, -500, 628, 292}},
};

TEST(WindowPlace, TheFrameIsMovedIntoTheAvailableAreaOfAScreen) {
    for (const PlaceCase& c : kCases) {
        const QRect frame = c.content.marginsAdded(c.frame);
        const QRect placed = WindowPlace::ContentInside(c.content, frame, c.areas);
        EXPECT_EQ(placed, c.placed) << c.name;
        if (!c.areas.isEmpty()) {
            bool inside = false;
            for (const QRect& area : c.areas)
                inside |= area.contains(placed.marginsAdded(c.frame));
            EXPECT_TRUE(inside) << c.name;
        }
    }
}

} // namespace
