// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
//
// The grid of ticks and the choice of the next pass: the earliest tick any
// source asks for, never at or before the last pass, and a request at the
// tick right after it came.
#include <QTest>

#include "app/ticker.h"

using namespace marumi;
using std::chrono::milliseconds;

class TestTicker : public QObject {
    Q_OBJECT
private slots:
    void tickAt_data();
    void tickAt();
    void due_data();
    void due();
    void passesRunOnTheirTicks();
};

void TestTicker::tickAt_data()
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

void TestTicker::tickAt()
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

namespace {
constexpr qint64 never = kNever;
}

void TestTicker::due_data()
{
    QTest::addColumn<qint64>("last");    // the last pass
    QTest::addColumn<qint64>("frame");   // what the frame asks
    QTest::addColumn<qint64>("pointer"); // what the pointer watch asks
    QTest::addColumn<QList<qint64>>("requests"); // the grid's tick at each request, in turn
    QTest::addColumn<qint64>("due");
    using R = QList<qint64>;
    QTest::newRow("at rest: the blink") << 0LL << 50LL << never << R{} << 50LL;
    QTest::newRow("the pointer looks sooner") << 10LL << 50LL << 18LL << R{} << 18LL;
    QTest::newRow("in motion: the next tick") << 10LL << 50LL << 11LL << R{} << 11LL;
    QTest::newRow("a minute before the blink") << 10LL << 19LL << never << R{} << 19LL;
    QTest::newRow("a request: the tick after it") << 10LL << 50LL << never << R{12} << 13LL;
    QTest::newRow("a request sooner than one before") << 10LL << 50LL << never << R{30, 12} << 13LL;
    QTest::newRow("a request later than one before") << 10LL << 50LL << never << R{12, 30} << 13LL;
    QTest::newRow("a request later than the frame") << 10LL << 20LL << never << R{25} << 20LL;
    QTest::newRow("a request within the last pass's tick") << 10LL << 50LL << never << R{10} << 11LL;
    QTest::newRow("never at or before the last pass") << 10LL << 5LL << 10LL << R{3} << 11LL;
    QTest::newRow("nothing asked") << 10LL << never << never << R{} << never;
}

void TestTicker::due()
{
    QFETCH(qint64, last);
    QFETCH(qint64, frame);
    QFETCH(qint64, pointer);
    QFETCH(QList<qint64>, requests);
    QFETCH(qint64, due);
    Schedule schedule{last, Asks{frame, pointer, kNever}};
    for (qint64 now : requests)
        schedule.request(now);
    QCOMPARE(qint64(schedule.due()), due);
}

// Passes on the real clock: each no sooner than its tick, one tick apart
// while they ask for it, none while nothing is due, and a request between
// runs the next tick.
void TestTicker::passesRunOnTheirTicks()
{
    Ticker ticker;
    struct Ran {
        std::int64_t tick;
        Nanoseconds at;
    };
    std::vector<Ran> ran;
    constexpr std::size_t kInMotion = 6;
    const Nanoseconds started = Ticker::now();
    ticker.start(
        [&](std::int64_t tick) {
            ran.push_back({tick, Ticker::now()});
            Asks asks;
            asks.frame = tick + 1000; // a blink far off
            if (ran.size() < kInMotion)
                asks.pointer = tick + 1;
            return asks;
        },
        Asks{kNever, 1, kNever});
    QTRY_COMPARE_WITH_TIMEOUT(ran.size(), kInMotion, 10000);
    const std::int64_t last = ran.back().tick;
    QCOMPARE(ticker.lastTick(), last);
    QCOMPARE(ticker.dueTick(), last + 1000);
    QTest::qWait(3 * 125);
    QCOMPARE(ran.size(), kInMotion);
    const Nanoseconds asked = Ticker::now();
    ticker.requestPass(); // the pointer moved after a rest
    QTRY_COMPARE_WITH_TIMEOUT(ran.size(), kInMotion + 1, 1000);
    // The tick right after the request (the grid began a hair after `started`).
    QVERIFY(ran.back().tick <= (asked - started) / TickGrid::kPeriod + 1);
    ticker.stop();
    QCOMPARE(ticker.dueTick(), std::int64_t(-1));
    for (std::size_t i = 0; i < ran.size(); ++i) {
        QVERIFY2(ran[i].at >= started + ran[i].tick * TickGrid::kPeriod,
                 qPrintable(QStringLiteral("the pass of tick %1 ran before it").arg(ran[i].tick)));
        if (i > 0 && i < kInMotion)
            QCOMPARE(ran[i].tick, ran[i - 1].tick + 1);
    }
}

QTEST_GUILESS_MAIN(TestTicker)
#include "test_ticker.moc"
