/*
 * Tests the notice window and its stacking without waiting in real time. VirtualClock fires the
 * window's three timers in due order on a simulated clock and records each step's time, timer name
 * and alpha. alphasOf picks one timer's alphas out of that record, and click sends a left press to
 * a window. The first two tests check the fade timing and which notices a click closes. The
 * NoticeWindows fixture opens the notifier and lists the visible notices from top to bottom, so
 * tests can check their places, sizes and texts.
 */
#include "app/MyGrowlMBS.h"
#include "app/NoServiceNotices.h"
#include "app/NoticeStack.h"
#include "app/Notifier.h"
#include "app/NotifyWindow.h"
#include "settings/MyPref.h"
#include "support/WaitUntil.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Runs a notice window's three timers on a virtual clock, in the order the event loop would
// fire them, until the window has closed or the time is up.
struct VirtualClock {
    // One fired timer: the virtual time it fired, which timer it was, and the window's alpha after
    // its action ran.
    struct Step {
        qint64 at;
        const char* timer;
        float alpha;
    };
    QList<Step> steps;
    qint64 now = 0;

    // On each pass, a stopped timer loses its due time and a newly started one is due one interval
    // from now. The earliest due timer fires, and on a tie the one listed first fires. Run returns
    // when the window hides, when no timer is active, or when the next one is due after until.
    void Run(NotifyWindow* w, qint64 until) {
        struct Timed {
            QTimer* timer;
            const char* name;
            std::function<void()> action;
            qint64 due = -1;
        };
        std::vector<Timed> timers{{w->Timer1, "Timer1", [w] { w->Timer1_Action(); }},
                                  {w->StartTimer, "StartTimer", [w] { w->StartTimer_Action(); }},
                                  {w->StopTimer, "StopTimer", [w] { w->StopTimer_Action(); }}};
        while (w->isVisible()) {
            Timed* next = nullptr;
            for (Timed& t : timers) {
                if (!t.timer->isActive())
                    t.due = -1;
                else if (t.due < 0)
                    t.due = now + t.timer->interval();
                if (t.due >= 0 && (!next || t.due < next->due))
                    next = &t;
            }
            if (!next || next->due > until)
                return;
            now = next->due;
            // A timer that stays active fires again one interval later; if its action stops it,
            // the next pass clears its due time.
            next->due += next->timer->interval();
            next->action();
            // Alpha is read after the action, so each step shows that action's effect.
            steps.append({now, next->name, w->Alpha()});
        }
    }
};

// Keeps the alphas in firing order, so first and last mean the first and last step of that timer.
QList<float> alphasOf(const QList<VirtualClock::Step>& steps, const char* timer) {
    QList<float> out;
    for (const auto& s : steps)
        if (qstrcmp(s.timer, timer) == 0)
            out << s.alpha;
    return out;
}

void click(QWidget* w) {
    // The press lands at (100, 30), which lies inside a 230 by 64 notice.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(100, 30), w->mapToGlobal(QPointF(100, 30)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
}

TEST(NotifyWindowGui, FadesInForHalfASecondHoldsAndClosesAfterTenAndAHalfSeconds) {
    QPointer<NotifyWindow> w = new NotifyWindow();
    w->show();
    EXPECT_EQ(w->Alpha(), 0.0f);
    VirtualClock clock;
    clock.Run(w, 60000);
    ASSERT_FALSE(w->isVisible());

    const QList<float> in = alphasOf(clock.steps, "StartTimer");
    ASSERT_EQ(in.size(), 10);
    EXPECT_EQ(in.last(), 1.0000001f);
    // The tenth step, the last of the fade-in, comes at 500 ms.
    EXPECT_EQ(clock.steps[9].at, 500);
    // The hold acts once, at ten seconds; eleven fade-out steps follow.
    EXPECT_EQ(alphasOf(clock.steps, "Timer1").size(), 1);
    EXPECT_EQ(clock.steps[10].at, 10000);
    const QList<float> out = alphasOf(clock.steps, "StopTimer");
    ASSERT_EQ(out.size(), 11);
    EXPECT_GT(out[9], 0.0f);
    EXPECT_LE(out[10], 0.0f);
    // Eleven fade-out steps after the hold at 10000 end at 10550, so each is 50 ms apart (10000 +
    // 11 × 50).
    EXPECT_EQ(clock.now, 10550);
    // Closing only schedules deletion; flushing deferred deletes lets the QPointer go null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull()) << "a closed notice deletes itself";
}

TEST(NotifyWindowGui, AClickClosesOnlyAStickyNotice) {
    QPointer<NotifyWindow> plain = new NotifyWindow();
    QPointer<NotifyWindow> sticky = new NotifyWindow();
    sticky->SetSticky(true);
    plain->show();
    sticky->show();

    // A plain notice ignores the click and stays visible.
    click(plain);
    EXPECT_TRUE(plain->isVisible());
    VirtualClock stickyClock;
    // The sticky notice gets two minutes of virtual time; Run returns once no timer is left
    // active, with the notice still shown.
    stickyClock.Run(sticky, 120000);
    EXPECT_TRUE(sticky->isVisible()) << "a sticky notice holds until clicked";
    EXPECT_EQ(sticky->Alpha(), 1.0000001f);
    click(sticky);
    EXPECT_FALSE(sticky->isVisible());
    plain->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(plain.isNull() && sticky.isNull());
}

class NoticeWindows : public NoServiceNotices {
protected:
    void SetUp() override {
        NoServiceNotices::SetUp();
        notifier.OpenNotification();
        available = QGuiApplication::primaryScreen()->availableGeometry();
        // A 230-pixel notice placed 232 pixels in from the right edge leaves a 2-pixel margin.
        edge = available.left() + available.width() - 232;
    }
    QList<NotifyWindow*> notices() const {
        QList<NotifyWindow*> out;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* n = qobject_cast<NotifyWindow*>(w); n && n->isVisible())
                out << n;
        // Sorting by y makes each list index the notice's slot in the stack.
        std::sort(out.begin(), out.end(), [](auto* a, auto* b) { return a->y() < b->y(); });
        return out;
    }
    QRect available;
    int edge = 0;
};

TEST_F(NoticeWindows, StackAtTheRightEdgeBelowEachOtherWithTheirTextsAsPlainText) {
    EXPECT_FALSE(MyPref::GrowlRunning);
    EXPECT_EQ(notifier.Noti(), nullptr);
    const QString markup = QStringLiteral("<b>Bob & Alice</b> <a href=\"x\">Re: 1 < 2</a>");
    notifier.GrowlNotify(QStringLiteral("(Algemeen)"), QStringLiteral("Vantler"),
                         QStringLiteral("Vantler gestart"), false);
    notifier.GrowlNotify(QStringLiteral("bob@example.org"), QStringLiteral("bob@example.org"), markup, true);
    notifier.GrowlNotify(QStringLiteral("(Algemeen)"), QString(), QStringLiteral("Forcing Mail Check"),
                         false);
    notifier.GrowlNotify(QStringLiteral("(Algemeen)"), QString(), QStringLiteral("Forcing Mail Check"),
                         false);

    const QList<NotifyWindow*> n = notices();
    ASSERT_EQ(n.size(), 4);
    const int top = available.top() + 15;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(n[i]->geometry(), QRect(edge, top + 84 * i, 230, 64)) << "notice " << i;
    EXPECT_EQ(n[0]->windowTitle(), QStringLiteral("Vantler"));
    EXPECT_EQ(n[0]->WindowTitle, QStringLiteral("Vantler"));
    EXPECT_EQ(n[1]->Description->text(), markup);
    // The markup is shown as literal text, with its tags and '&' unchanged.
    EXPECT_EQ(n[1]->Description->textFormat(), Qt::PlainText);
    EXPECT_TRUE(n[1]->Sticky());
    EXPECT_FALSE(n[0]->Sticky());
    EXPECT_EQ(n[2]->WindowTitle, QString());
    EXPECT_EQ(n[1]->Description->geometry(), QRect(4, 8, 222, 55));

    // A closed notice's gap stays empty while one below it still shows.
    n[1]->close();
    notifier.GrowlNotify(QStringLiteral("(Algemeen)"), QStringLiteral("t"), QStringLiteral("d"), false);
    const QList<NotifyWindow*> after = notices();
    ASSERT_EQ(after.size(), 4);
    // The new notice takes the fifth slot (top + 336) rather than the freed second one.
    EXPECT_EQ(after.last()->geometry().top(), top + 84 * 4);
}

TEST_F(NoticeWindows, ALongDescriptionKeepsTheWindowAndLabelSizes) {
    notifier.GrowlNotify(QStringLiteral("n"), QStringLiteral("t"),
                         QString(5000, QLatin1Char('x')) + "\n" + QString(300, QLatin1Char('y')), false);
    const QList<NotifyWindow*> n = notices();
    ASSERT_EQ(n.size(), 1);
    EXPECT_EQ(n[0]->size(), QSize(230, 64));
    // Even with a 5000-character line, the label keeps its fixed size.
    EXPECT_EQ(n[0]->Description->size(), QSize(222, 55));
}

} // namespace
