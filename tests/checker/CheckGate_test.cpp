#include "checker/CheckGate.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

// Steps as words: "aN" account N asks a turn, "dN" its check ends, "fN" its window goes away,
// "a*N" accounts 1 to N ask in order, "iN" account N asks and its check ends as it starts,
// "c" the program ends (the gate closes).
struct Case {
    const char* name;
    int most;
    const char* steps;
    const char* started; // accounts whose checks started, in order
    int runningAtEnd;
    int waitingAtEnd;
};

const Case kCases[] = {
    {"the ninth account waits while eight checks run", 8, "a*9", "1 2 3 4 5 6 7 8", 8, 1},
    {"an ended check gives its turn to the first that waits", 8, "a*10 d3", "1 2 3 4 5 6 7 8 9", 8, 1},
    {"turns go in the order asked, not by account", 2, "a5 a1 a4 a2 a3 d5 d1 d4", "5 1 4 2 3", 2, 0},
    {"an account that waits and asks again keeps its one place", 1, "a1 a2 a3 a2 a2 d1 d2", "1 2 3", 1, 0},
    {"an account that runs and asks again is not queued", 1, "a1 a1 a2 d1 d2", "1 2", 0, 0},
    {"an account asks again after its check ended", 1, "a1 d1 a1", "1 1", 1, 0},
    {"an end for an account not running frees no place", 1, "a1 a2 d2 d7", "1", 1, 1},
    {"a window that goes away leaves the queue", 1, "a1 a2 a3 f2 d1", "1 3", 1, 0},
    {"a running window that goes away gives its place", 1, "a1 a2 f1", "1 2", 1, 0},
    {"checks that end as they start let all start, one at a time", 1, "i1 i2 i3", "1 2 3", 0, 0},
    {"windows going away at the end start no check that waits", 2, "a*5 c f1 f2 d3", "1 2", 0, 0},
};

struct GateRun {
    CheckGate gate;
    QStringList started;
    int mostSeen = 0;
    QList<int> keys = QList<int>(2000); // stable addresses standing for accounts

    explicit GateRun(int most) : gate(most) {}
    const void* Key(int n) const { return &keys[n]; }
    void Ask(int n, bool endsAtOnce) {
        gate.Ask(Key(n), [this, n, endsAtOnce] {
            started << QString::number(n);
            mostSeen = qMax(mostSeen, gate.Running());
            if (endsAtOnce)
                gate.Done(Key(n));
        });
    }
};

} // namespace

TEST(CheckGate, AFewChecksRunAtOnceTheOthersWaitTheirTurnInOrder) {
    for (const Case& c : kCases) {
        GateRun run(c.most);
        for (const QString& step : QString::fromUtf8(c.steps).split(' ')) {
            if (step == "c") {
                run.gate.Close();
                continue;
            }
            if (step.startsWith("a*")) {
                for (int n = 1; n <= step.mid(2).toInt(); ++n)
                    run.Ask(n, false);
                continue;
            }
            const int n = step.mid(1).toInt();
            switch (step[0].toLatin1()) {
            case 'a':
                run.Ask(n, false);
                break;
            case 'i':
                run.Ask(n, true);
                break;
            case 'd':
                run.gate.Done(run.Key(n));
                break;
            case 'f':
                run.gate.Forget(run.Key(n));
                break;
            }
        }
        EXPECT_EQ(run.started.join(' '), QString::fromUtf8(c.started)) << c.name;
        EXPECT_EQ(run.gate.Running(), c.runningAtEnd) << c.name;
        EXPECT_EQ(run.gate.Waiting(), c.waitingAtEnd) << c.name;
        EXPECT_LE(run.mostSeen, c.most) << c.name;
    }
}

// A thousand accounts: never more than eight at once, each started once, in the order asked,
// and checks that end as they start do not nest one call inside the next.
TEST(CheckGate, AThousandAccountsTakeTurnsEightAtATime) {
    GateRun run(CheckGate::MostAtOnce);
    for (int n = 0; n < 1000; ++n)
        run.Ask(n, false);
    EXPECT_EQ(run.gate.Running(), 8);
    EXPECT_EQ(run.gate.Waiting(), 992);
    for (int n = 0; n < 1000; ++n) {
        run.Ask(n, false); // the clock asks again while it waits or runs
        run.gate.Done(run.Key(n));
    }
    QStringList expected;
    for (int n = 0; n < 1000; ++n)
        expected << QString::number(n);
    EXPECT_EQ(run.started, expected);
    EXPECT_LE(run.mostSeen, 8);
    EXPECT_EQ(run.gate.Running(), 0);
}
