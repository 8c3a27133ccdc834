// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
//
// The pointer watch over a feed of the test's own: when the passes must look
// again, when a move wakes the program, and a broken feed giving way to the
// next.
#include <QSignalSpy>
#include <QTest>

#include "app/pointer/pointer_watch.h"
#include "app/ticker.h"

using namespace marumi;

namespace {

// Tells what the test puts in it.
class ScriptedFeed : public PointerFeed {
public:
    struct State {
        QList<bool> moves;  // what each take says, in turn; then no move
        int resting = 0;    // restingLookTicks()
        bool broken = false;
        bool away = false;
        bool armed = false; // the last wakeOnMove
        int takes = 0;
    };
    ScriptedFeed(State &state, QPoint at) : state_(state), at_(at) {}
    Reading take() override
    {
        const bool moved = state_.takes < state_.moves.size() && state_.moves[state_.takes];
        ++state_.takes;
        return {at_, moved};
    }
    int restingLookTicks() const override { return state_.resting; }
    void wakeOnMove(bool on) override { state_.armed = on; }
    bool broken() const override { return state_.broken; }
    bool away() const override { return state_.away; }

private:
    State &state_;
    QPoint at_;
};

} // namespace

class TestPointerWatch : public QObject {
    Q_OBJECT
private slots:
    void motion_data();
    void motion();
    void looksAgain_data();
    void looksAgain();
    void brokenFeedGivesWay();
    void feedAwayComesBack();
    void moveAfterRestIsTold();
};

using Passes = QList<QPair<qint64, bool>>; // (tick, moved) of each pass

void TestPointerWatch::motion_data()
{
    QTest::addColumn<Passes>("passes");
    QTest::addColumn<QList<bool>>("inMotion");
    using P = QPair<qint64, bool>;
    QTest::newRow("moved at two ticks in a row") << Passes{P{10, true}, P{11, true}, P{12, true}, P{13, false}}
                                                 << QList<bool>{false, true, true, false};
    QTest::newRow("moves some ticks apart") << Passes{P{10, true}, P{14, true}, P{18, true}}
                                            << QList<bool>{false, false, false};
    QTest::newRow("a still pass between") << Passes{P{10, true}, P{11, false}, P{12, true}, P{13, true}}
                                          << QList<bool>{false, false, false, true};
    QTest::newRow("the first pass") << Passes{P{0, true}} << QList<bool>{false};
    QTest::newRow("a pass skipped by a late timer") << Passes{P{10, true}, P{12, true}, P{13, true}}
                                                   << QList<bool>{false, false, true};
}

void TestPointerWatch::motion()
{
    QFETCH(Passes, passes);
    QFETCH(QList<bool>, inMotion);
    MotionTrack track;
    for (qsizetype i = 0; i < passes.size(); ++i)
        QCOMPARE(track.inMotion(passes[i].second, passes[i].first), inMotion[i]);
}

// At each pass (ticks 10, 11, 12 ...): whether the feed is armed and the
// tick by which the next pass must look.
void TestPointerWatch::looksAgain_data()
{
    QTest::addColumn<int>("resting");
    QTest::addColumn<QList<bool>>("moves");
    QTest::addColumn<QList<bool>>("armed");
    QTest::addColumn<QList<qint64>>("lookAgain");
    const qint64 never = kNever;
    QTest::newRow("told every move, at rest") << 0 << QList<bool>{false, false} << QList<bool>{true, true}
                                              << QList<qint64>{never, never};
    QTest::newRow("told every move, in motion, then still")
        << 0 << QList<bool>{true, true, true, false} << QList<bool>{true, false, false, true}
        << QList<qint64>{never, 12, 13, never};
    QTest::newRow("a feed that must be asked now and then")
        << 8 << QList<bool>{false, true, true} << QList<bool>{true, true, false}
        << QList<qint64>{18, 19, 13};
}

void TestPointerWatch::looksAgain()
{
    QFETCH(int, resting);
    QFETCH(QList<bool>, moves);
    QFETCH(QList<bool>, armed);
    QFETCH(QList<qint64>, lookAgain);
    ScriptedFeed::State state;
    state.moves = moves;
    state.resting = resting;
    PointerWatch watch;
    watch.start({[&] { return std::make_unique<ScriptedFeed>(state, QPoint(5, 6)); }});
    for (qsizetype i = 0; i < moves.size(); ++i) {
        const PointerWatch::Reading reading = watch.read(10 + i);
        QCOMPARE(reading.position, QPoint(5, 6));
        QCOMPARE(reading.moved, moves[i]);
        QCOMPARE(state.armed, armed[i]);
        QCOMPARE(qint64(watch.lookAgainAt()), lookAgain[i]);
    }
}

void TestPointerWatch::brokenFeedGivesWay()
{
    ScriptedFeed::State first, second;
    int asked = 0;
    PointerWatch watch;
    watch.start({[] { return std::unique_ptr<PointerFeed>(); }, // not offered here
                 [&] { ++asked; return std::make_unique<ScriptedFeed>(first, QPoint(1, 1)); },
                 [&] { ++asked; return std::make_unique<ScriptedFeed>(second, QPoint(2, 2)); }});
    QCOMPARE(asked, 1);
    QCOMPARE(watch.read(1).position, QPoint(1, 1));
    first.broken = true; // its records ended, say
    // Where the pointer went meanwhile, only the next feed tells: a move.
    const PointerWatch::Reading reading = watch.read(2);
    QCOMPARE(asked, 2);
    QCOMPARE(reading.position, QPoint(2, 2));
    QVERIFY(reading.moved);
    QVERIFY(second.armed);
    // The last resort is Qt's cursor, asked at every tick.
    second.broken = true;
    watch.read(3);
    QCOMPARE(watch.feed().restingLookTicks(), 1);
    QCOMPARE(qint64(watch.lookAgainAt()), 4);
}

// A compositor that leaves and comes again: the next feed stands in
// meanwhile, made anew each time, and goes when the first is back.
void TestPointerWatch::feedAwayComesBack()
{
    ScriptedFeed::State first, second;
    int standIns = 0;
    PointerWatch watch;
    watch.start({[&] { return std::make_unique<ScriptedFeed>(first, QPoint(1, 1)); },
                 [&] { ++standIns; return std::make_unique<ScriptedFeed>(second, QPoint(2, 2)); }});
    for (int round = 1; round <= 2; ++round) {
        first.away = true;
        PointerWatch::Reading reading = watch.read(10 * round);
        QCOMPARE(reading.position, QPoint(2, 2));
        QVERIFY(reading.moved);
        QCOMPARE(standIns, round);
        QCOMPARE(watch.read(10 * round + 1).position, QPoint(2, 2));
        first.away = false;
        reading = watch.read(10 * round + 2);
        QCOMPARE(reading.position, QPoint(1, 1));
        QVERIFY(reading.moved);
    }
    // Broken while away: it never comes back, and its stand-in stays.
    first.away = true;
    watch.read(40);
    first.broken = true;
    first.away = false;
    QCOMPARE(watch.read(41).position, QPoint(2, 2));
    QCOMPARE(standIns, 3);
}

void TestPointerWatch::moveAfterRestIsTold()
{
    ScriptedFeed::State state;
    PointerWatch watch;
    ScriptedFeed *feed = nullptr;
    watch.start({[&] {
        auto made = std::make_unique<ScriptedFeed>(state, QPoint());
        feed = made.get();
        return made;
    }});
    QSignalSpy moved(&watch, &PointerWatch::movedAfterRest);
    emit feed->moved();
    QCOMPARE(moved.count(), 1);
}

QTEST_MAIN(TestPointerWatch)
#include "test_pointer_watch.moc"
