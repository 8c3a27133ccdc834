// The grid of ticks and the choice of the next pass: a pass falls on the
// next change of blink frame, the first tick of the next local minute, or
// sooner when the pointer wants watching, and never twice on one tick.
#include <QTest>

#include "app/pass_driver.h"
#include "app/tick_grid.h"
#include "render/gaze.h"

using namespace marumi;
using std::chrono::milliseconds;

class TestTickGrid : public QObject {
    Q_OBJECT
private slots:
    void tickAt_data();
    void tickAt();
    void nextPass_data();
    void nextPass();
    void motion_data();
    void motion();
    void passesInMotion();
};

void TestTickGrid::tickAt_data()
{
    QTest::addColumn<qint64>("origin"); // ms
    QTest::addColumn<qint64>("now");    // ms
    QTest::addColumn<qint64>("tick");   // last tick due at or before now
    QTest::addColumn<qint64>("from");   // first tick due at or after now
    QTest::newRow("at the origin") << 1000LL << 1000LL << 0LL << 0LL;
    QTest::newRow("just after") << 1000LL << 1001LL << 0LL << 1LL;
    QTest::newRow("on a tick") << 1000LL << 1250LL << 2LL << 2LL;
    QTest::newRow("just before one") << 1000LL << 1249LL << 1LL << 2LL;
    QTest::newRow("before the origin") << 1000LL << 999LL << -1LL << 0LL;
    QTest::newRow("a day on") << 0LL << 86400000LL << 691200LL << 691200LL;
}

void TestTickGrid::tickAt()
{
    QFETCH(qint64, origin);
    QFETCH(qint64, now);
    QFETCH(qint64, tick);
    QFETCH(qint64, from);
    const TickGrid grid{milliseconds(origin)};
    QCOMPARE(qint64(grid.tickAt(milliseconds(now))), tick);
    QCOMPARE(qint64(grid.firstTickFrom(milliseconds(now))), from);
    QVERIFY(grid.timeOf(tick) <= milliseconds(now));
    QVERIFY(grid.timeOf(from) >= milliseconds(now));
}

void TestTickGrid::nextPass_data()
{
    QTest::addColumn<qint64>("tick");        // the pass just run, at its own moment
    QTest::addColumn<bool>("nextTick");
    QTest::addColumn<int>("atMost");
    QTest::addColumn<qint64>("untilMinute"); // ms, -1: none
    QTest::addColumn<qint64>("next");
    // Blink counts are tick % 53 + 1; frames change at counts 51, 52, 53, 1.
    QTest::newRow("at rest: the first blink frame") << 0LL << false << 0 << -1LL << 50LL;
    QTest::newRow("half closed to closed") << 50LL << false << 0 << -1LL << 51LL;
    QTest::newRow("closed to half closed") << 51LL << false << 0 << -1LL << 52LL;
    QTest::newRow("half closed to open") << 52LL << false << 0 << -1LL << 53LL;
    QTest::newRow("open again: the next cycle") << 53LL << false << 0 << -1LL << 103LL;
    QTest::newRow("the pointer in motion") << 10LL << true << 0 << -1LL << 11LL;
    QTest::newRow("warps to look for") << 10LL << false << 8 << -1LL << 18LL;
    QTest::newRow("a blink before the look") << 45LL << false << 8 << -1LL << 50LL;
    QTest::newRow("a minute on a tick") << 10LL << false << 0 << 1000LL << 18LL;
    QTest::newRow("a minute between ticks") << 10LL << false << 0 << 1001LL << 19LL;
    QTest::newRow("a minute after the blink") << 10LL << false << 0 << 59000LL << 50LL;
    QTest::newRow("a minute due now: the next tick") << 10LL << false << 0 << 0LL << 11LL;
    QTest::newRow("a minute in a moment: the next tick") << 10LL << false << 0 << 1LL << 11LL;
}

void TestTickGrid::nextPass()
{
    QFETCH(qint64, tick);
    QFETCH(bool, nextTick);
    QFETCH(int, atMost);
    QFETCH(qint64, untilMinute);
    QFETCH(qint64, next);
    const TickGrid grid{milliseconds(500)};
    PassWants wants;
    wants.nextTick = nextTick;
    wants.atMostTicks = atMost;
    if (untilMinute >= 0)
        wants.untilMinute = milliseconds(untilMinute);
    QCOMPARE(qint64(nextPassTick(grid, tick, grid.timeOf(tick), wants)), next);
}

using Passes = QList<QPair<qint64, bool>>; // (tick, moved) of each pass

// In motion only when moved at a pass and at a pass
// on the tick before.
void TestTickGrid::motion_data()
{
    QTest::addColumn<Passes>("passes");
    QTest::addColumn<QList<bool>>("inMotion");
    using P = QPair<qint64, bool>;
    QTest::newRow("moved at two ticks in a row") << QList<P>{{10, true}, {11, true}, {12, true}, {13, false}}
                                                 << QList<bool>{false, true, true, false};
    QTest::newRow("moves some ticks apart") << QList<P>{{10, true}, {14, true}, {18, true}}
                                            << QList<bool>{false, false, false};
    QTest::newRow("a still pass between") << QList<P>{{10, true}, {11, false}, {12, true}, {13, true}}
                                          << QList<bool>{false, false, false, true};
    QTest::newRow("the first pass") << QList<P>{{0, true}} << QList<bool>{false};
    QTest::newRow("a pass skipped by a late timer") << QList<P>{{10, true}, {12, true}, {13, true}}
                                                   << QList<bool>{false, false, true};
}

void TestTickGrid::motion()
{
    QFETCH(Passes, passes);
    QFETCH(QList<bool>, inMotion);
    MotionTrack track;
    for (qsizetype i = 0; i < passes.size(); ++i)
        QCOMPARE(track.inMotion(passes[i].second, passes[i].first), inMotion[i]);
}

// Passes that want the next tick, pass after pass, each run no sooner than
// its tick; a request meanwhile changes nothing; once a pass wants no more,
// the next waits for the blink; and the next motion runs the same way.
void TestTickGrid::passesInMotion()
{
    PassDriver driver;
    struct Ran {
        std::int64_t tick;
        Nanoseconds at;
    };
    std::vector<Ran> ran;
    constexpr int kInMotion = 8;
    constexpr int kMovedAgain = 4;
    const Nanoseconds started = PassDriver::now();
    driver.start(
        [&](std::int64_t tick) {
            ran.push_back({tick, PassDriver::now()});
            if (ran.size() == 3)
                driver.requestPass();
            PassWants wants;
            wants.nextTick = ran.size() != std::size_t(kInMotion) && ran.size() < std::size_t(kInMotion + kMovedAgain);
            return wants;
        },
        PassWants{true, 0, PassWants{}.untilMinute});
    QTRY_COMPARE_WITH_TIMEOUT(ran.size(), std::size_t(kInMotion), 10000);
    const std::int64_t last = ran.back().tick;
    QCOMPARE(driver.lastTick(), last);
    QCOMPARE(driver.dueTick(), gaze::nextBlinkChange(last));
    QTest::qWait(int(3 * std::chrono::duration_cast<std::chrono::milliseconds>(TickGrid::kPeriod).count()));
    QCOMPARE(ran.size(), std::size_t(kInMotion));
    driver.requestPass(); // moved again
    QTRY_COMPARE_WITH_TIMEOUT(ran.size(), std::size_t(kInMotion + kMovedAgain), 10000);
    driver.stop();
    for (std::size_t i = 0; i < ran.size(); ++i) {
        QVERIFY2(ran[i].at >= started + ran[i].tick * TickGrid::kPeriod,
                 qPrintable(QStringLiteral("the pass of tick %1 ran before it").arg(ran[i].tick)));
        if (i > 0)
            QVERIFY(ran[i].tick > ran[i - 1].tick);
    }
    QCOMPARE(driver.dueTick(), std::int64_t(-1));
}

QTEST_GUILESS_MAIN(TestTickGrid)
#include "test_tick_grid.moc"
