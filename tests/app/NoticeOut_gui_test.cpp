#include "app/NoServiceNotices.h"
#include "app/NoticeOut.h"
#include "app/Notifier.h"
#include "app/NotifyWindow.h"
#include "settings/MyPref.h"
#include "support/WaitUntil.h"

#include <QApplication>
#include <gtest/gtest.h>

// With no notification service the notice is a window of the program's own: a program that ends
// after it must wait until the window has closed, or the user never sees it.
namespace {
class NoticeOutTest : public NoServiceNotices {
protected:
    static NotifyWindow* OpenNotice() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* n = qobject_cast<NotifyWindow*>(w); n && n->isVisible())
                return n;
        return nullptr;
    }
};
} // namespace

TEST_F(NoticeOutTest, TheNoticeIsOutWhenItsWindowHasClosed) {
    NoticeOut out(&notifier, 60000);
    int done = 0;
    notifier.GrowlNotify(QStringLiteral("(Algemeen)"), QStringLiteral("Vantler"),
                         QStringLiteral("Vantler is already running."), false);
    out.Watch([&] { ++done; });
    NotifyWindow* window = OpenNotice();
    ASSERT_TRUE(window);
    SpinEventLoop(300);
    EXPECT_EQ(done, 0) << "not while the notice is on the screen";
    window->close();
    EXPECT_TRUE(WaitUntil([&] { return done == 1; }, 5000));
    SpinEventLoop(200);
    EXPECT_EQ(done, 1) << "once";
}

TEST_F(NoticeOutTest, ANoticeThatStaysDoesNotHoldTheProgramBeyondTheBound) {
    NoticeOut out(&notifier, 400);
    int done = 0;
    notifier.GrowlNotify(QStringLiteral("(Algemeen)"), QStringLiteral("Vantler"), QStringLiteral("sticky"),
                         true);
    out.Watch([&] { ++done; });
    ASSERT_TRUE(OpenNotice());
    EXPECT_TRUE(WaitUntil([&] { return done == 1; }, 5000));
    EXPECT_TRUE(OpenNotice()) << "the notice itself is left alone";
}
