// The ticks' own thread: its schedule, and that it ends when told, or when a
// tick says so, without a tick running after.
#include <QTest>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/ticker.h"

using marumi::Ticker;
using namespace std::chrono_literals;

class TestTicker : public QObject {
    Q_OBJECT
private slots:
    void nextDue_data();
    void nextDue();
    void ticksUntilStopped();
    void aTickEndsTheTicks();
    void stopWaitsForTheRunningTick();
    void stopEndsALongSleep();
};

void TestTicker::nextDue_data()
{
    QTest::addColumn<qint64>("due");
    QTest::addColumn<qint64>("now");
    QTest::addColumn<qint64>("next");

    QTest::newRow("on time: one period on") << qint64(1000) << qint64(1000) << qint64(1125);
    QTest::newRow("late: still one period after the due time, no drift")
        << qint64(1000) << qint64(1100) << qint64(1125);
    QTest::newRow("late by just under a period") << qint64(1000) << qint64(1124) << qint64(1125);
    QTest::newRow("late by a whole period: afresh from now, no catching up")
        << qint64(1000) << qint64(1125) << qint64(1250);
    QTest::newRow("after a long stand-still (suspend)")
        << qint64(1000) << qint64(50'000) << qint64(50'125);
}

void TestTicker::nextDue()
{
    QFETCH(qint64, due);
    QFETCH(qint64, now);
    QFETCH(qint64, next);
    QCOMPARE(marumi::nextTickDue(due, now, 125), next);
}

void TestTicker::ticksUntilStopped()
{
    Ticker ticker;
    std::atomic<int> ticks{0};
    QVERIFY(ticker.start(5ms, [&] { ++ticks; return true; }));
    QVERIFY(ticker.started());
    QTRY_VERIFY_WITH_TIMEOUT(ticks >= 3, 10000);
    ticker.stop();
    QVERIFY(!ticker.started());
    const int atStop = ticks;
    std::this_thread::sleep_for(30ms);
    QCOMPARE(ticks.load(), atStop);
    // And it starts again.
    QVERIFY(ticker.start(5ms, [&] { ++ticks; return true; }));
    QTRY_VERIFY_WITH_TIMEOUT(ticks > atStop, 10000);
}

void TestTicker::aTickEndsTheTicks()
{
    Ticker ticker;
    std::atomic<int> ticks{0};
    QVERIFY(ticker.start(2ms, [&] { return ++ticks < 2; }));
    QTRY_COMPARE_WITH_TIMEOUT(ticks.load(), 2, 10000);
    std::this_thread::sleep_for(30ms);
    QCOMPARE(ticks.load(), 2);
    ticker.stop(); // joins the thread that ended by itself
    QVERIFY(!ticker.started());
}

void TestTicker::stopWaitsForTheRunningTick()
{
    Ticker ticker;
    std::atomic<bool> inTick{false};
    std::atomic<bool> tickDone{false};
    QVERIFY(ticker.start(1ms, [&] {
        inTick = true;
        std::this_thread::sleep_for(50ms);
        tickDone = true;
        return true;
    }));
    QTRY_VERIFY_WITH_TIMEOUT(inTick.load(), 10000);
    ticker.stop();
    QVERIFY(tickDone.load());
}

void TestTicker::stopEndsALongSleep()
{
    // Ending the program must not wait for the next tick.
    Ticker ticker;
    std::atomic<int> ticks{0};
    QVERIFY(ticker.start(std::chrono::hours(1), [&] { ++ticks; return true; }));
    std::this_thread::sleep_for(10ms);
    const auto before = std::chrono::steady_clock::now();
    ticker.stop();
    QVERIFY(std::chrono::steady_clock::now() - before < 10s);
    QCOMPARE(ticks.load(), 0);
}

QTEST_GUILESS_MAIN(TestTicker)
#include "test_ticker.moc"
