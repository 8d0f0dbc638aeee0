#include "checker/CheckGate.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

// Steps as words: "aN" account N asks a turn, "dN" its check ends, "fN" its window goes away,
// "a*N" accounts 1 to N ask in order, "iN" account N asks and its check ends as it starts,
// "c" the program ends (the gate closes), "xN" account N's last check failed, "x*N" that of
// accounts 1 to N, "oN" account N's last check went well.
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

// Accounts whose last check failed (servers that answer the login and then nothing, say) hold
// at most half the turns while a healthy account waits, and healthy ones go past them; when no
// healthy account waits they take every turn. Eight turns, so four for failed ones.
const Case kFailedCases[] = {
    {"failed accounts take every turn while no healthy one waits", 8, "x*12 a*12", "1 2 3 4 5 6 7 8", 8, 4},
    {"a healthy account asking late takes the first turn given back", 8, "x*8 a*8 a9 d1", "1 2 3 4 5 6 7 8 9",
     8, 0},
    {"healthy accounts pass the failed ones that wait, one per turn given back, then those follow", 8,
     "x*12 a*12 a13 a14 d1 d2 d3 d4", "1 2 3 4 5 6 7 8 13 14 9 10", 8, 2},
    {"a failed account waits for a failed one to end, not a healthy one", 8,
     "x1 x2 x3 x4 x9 a*8 a9 a10 a11 d5 d1", "1 2 3 4 5 6 7 8 10 9", 8, 1},
    {"failed accounts keep their order among themselves", 8, "x*8 a8 a7 a6 a5 a4 a3 d6 d8", "8 7 6 5 4 3", 4,
     0},
    {"healthy accounts still fill every turn", 8, "x1 a*12", "1 2 3 4 5 6 7 8", 8, 4},
    {"a check that went well no longer counts as a failed one", 8, "x1 x2 x3 x4 x9 a*8 a9 a10 o1 d5",
     "1 2 3 4 5 6 7 8 9", 8, 1},
    {"an account reported well while it waits passes the failed ones", 8, "x*12 a*12 o10 d1",
     "1 2 3 4 5 6 7 8 10", 8, 3},
    {"a check that fails takes its share from then on", 8, "a*8 x1 x2 x3 x4 x9 a9 a10 d8",
     "1 2 3 4 5 6 7 8 10", 8, 1},
    {"a window that goes away forgets its failure", 8, "x*12 f1 a*12 d1 a1 d2", "1 2 3 4 5 6 7 8 9 1", 8, 3},
    {"with one turn a failed account still gets it", 1, "x1 a1 d1 a2", "1 2", 1, 0},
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
    void Play(const char* steps) {
        for (const QString& step : QString::fromUtf8(steps).split(' ')) {
            if (step == "c") {
                gate.Close();
                continue;
            }
            if (step.size() > 2 && step[1] == '*') {
                for (int n = 1; n <= step.mid(2).toInt(); ++n)
                    Step(step[0].toLatin1(), n);
                continue;
            }
            Step(step[0].toLatin1(), step.mid(1).toInt());
        }
    }
    void Step(char what, int n) {
        switch (what) {
        case 'a':
            Ask(n, false);
            break;
        case 'i':
            Ask(n, true);
            break;
        case 'd':
            gate.Done(Key(n));
            break;
        case 'f':
            gate.Forget(Key(n));
            break;
        case 'x':
            gate.Outcome(Key(n), false);
            break;
        case 'o':
            gate.Outcome(Key(n), true);
            break;
        }
    }
};

void PlayCases(const Case* begin, const Case* end) {
    for (const Case* c = begin; c != end; ++c) {
        GateRun run(c->most);
        run.Play(c->steps);
        EXPECT_EQ(run.started.join(' '), QString::fromUtf8(c->started)) << c->name;
        EXPECT_EQ(run.gate.Running(), c->runningAtEnd) << c->name;
        EXPECT_EQ(run.gate.Waiting(), c->waitingAtEnd) << c->name;
        EXPECT_LE(run.mostSeen, c->most) << c->name;
    }
}

} // namespace

TEST(CheckGate, AFewChecksRunAtOnceTheOthersWaitTheirTurnInOrder) {
    PlayCases(std::begin(kCases), std::end(kCases));
}

TEST(CheckGate, AccountsWhoseLastCheckFailedDoNotHoldBackTheOthers) {
    PlayCases(std::begin(kFailedCases), std::end(kFailedCases));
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
