// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
// Gaze and blink arithmetic: angles, directions, reference point, blink cycle.
#include <QTest>

#include "render/gaze.h"

using namespace marumi::gaze;

class TestGaze : public QObject {
    Q_OBJECT
private slots:
    void angleAndDirection_data();
    void angleAndDirection();
    void directionEdges_data();
    void directionEdges();
    void angleAlwaysInRange();
    void referencePoint_data();
    void referencePoint();
    void blinkCycle();
};

// Offsets are pointer minus reference point, right and up positive.
void TestGaze::angleAndDirection_data()
{
    QTest::addColumn<int>("dx");
    QTest::addColumn<int>("dy");
    QTest::addColumn<int>("angle");
    QTest::addColumn<int>("direction");
    QTest::newRow("on the point") << 0 << 0 << 90 << 0;
    QTest::newRow("above") << 0 << 5 << 90 << 0;
    QTest::newRow("below") << 0 << -5 << 270 << 4;
    QTest::newRow("right") << 5 << 0 << 0 << 2;
    QTest::newRow("left") << -5 << 0 << 180 << 6;
    QTest::newRow("upper right") << 100 << 100 << 45 << 1;
    QTest::newRow("upper left") << -100 << 100 << 135 << 7;
    QTest::newRow("lower left") << -100 << -100 << 225 << 5;
    QTest::newRow("lower right") << 100 << -100 << 315 << 3;
    // 3.14 rather than pi: 68 here, where pi would give 67 and direction 1.
    QTest::newRow("17,41") << 17 << 41 << 68 << 0;
    QTest::newRow("-17,41") << -17 << 41 << 112 << 0;
    QTest::newRow("17,-41") << 17 << -41 << 292 << 4;
    QTest::newRow("-17,-41") << -17 << -41 << 248 << 4;
    QTest::newRow("1,1000") << 1 << 1000 << 90 << 0;
    QTest::newRow("-1,1000") << -1 << 1000 << 90 << 0;
    QTest::newRow("1,-1000") << 1 << -1000 << 270 << 4;
    QTest::newRow("-1,-1000") << -1 << -1000 << 270 << 4;
}

void TestGaze::angleAndDirection()
{
    QFETCH(int, dx);
    QFETCH(int, dy);
    QFETCH(int, angle);
    QFETCH(int, direction);
    // A reference point away from the origin, screen y downward.
    const int xs = 500, ys = 400;
    const int got = angleToPoint(xs, ys, xs + dx, ys - dy);
    QCOMPARE(got, angle);
    QCOMPARE(directionForAngle(got), direction);
}

void TestGaze::directionEdges_data()
{
    QTest::addColumn<int>("angle");
    QTest::addColumn<int>("direction");
    const int table[][2] = {{22, 2}, {23, 1}, {67, 1}, {68, 0}, {112, 0}, {113, 7},
                            {157, 7}, {158, 6}, {202, 6}, {203, 5}, {247, 5}, {248, 4},
                            {292, 4}, {293, 3}, {337, 3}, {338, 2}, {359, 2}, {0, 2}};
    for (const auto &row : table)
        QTest::addRow("%d", row[0]) << row[0] << row[1];
}

void TestGaze::directionEdges()
{
    QFETCH(int, angle);
    QFETCH(int, direction);
    QCOMPARE(directionForAngle(angle), direction);
}

void TestGaze::angleAlwaysInRange()
{
    // Every offset in a wide square, and the extremes of 32-bit coordinates.
    for (int dx = -60; dx <= 60; ++dx)
        for (int dy = -60; dy <= 60; ++dy) {
            const int a = angleToPoint(0, 0, dx, -dy);
            QVERIFY2(a >= 0 && a <= 359, qPrintable(QStringLiteral("%1,%2 -> %3").arg(dx).arg(dy).arg(a)));
        }
    const std::int32_t big = std::numeric_limits<std::int32_t>::max();
    const std::int32_t small = std::numeric_limits<std::int32_t>::min();
    for (auto [xs, ys, xe, ye] : {std::array{small, small, big, big}, std::array{big, big, small, small},
                                  std::array{big, small, small, big}, std::array{0, 0, small, 0}}) {
        const int a = angleToPoint(xs, ys, xe, ye);
        QVERIFY(a >= 0 && a <= 359);
    }
}

void TestGaze::referencePoint_data()
{
    QTest::addColumn<double>("left");
    QTest::addColumn<double>("top");
    QTest::addColumn<int>("twips");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::newRow("centre of 1024x768 at 15") << 7200.0 << 5400.0 << 15 << 508 << 381;
    // (6 + 336) / 12 = 28.5 and (18 + 336) / 12 = 29.5: halves go to even.
    QTest::newRow("left 6 at 12") << 6.0 << 0.0 << 12 << 28 << 21;
    QTest::newRow("left 18 at 12") << 18.0 << 0.0 << 12 << 30 << 21;
    QTest::newRow("beyond the top left") << -1500.0 << -750.0 << 15 << -72 << -29;
    QTest::newRow("fraction in the first stage") << 7080.5 << 0.0 << 15 << 500 << 21;
}

void TestGaze::referencePoint()
{
    QFETCH(double, left);
    QFETCH(double, top);
    QFETCH(int, twips);
    QFETCH(int, x);
    QFETCH(int, y);
    const Point p = marumi::gaze::referencePoint(left, top, twips, twips);
    QCOMPARE(p.x, x);
    QCOMPARE(p.y, y);
}

void TestGaze::blinkCycle()
{
    // Tick 0 is the first picture at start, with count 1; the count runs
    // to 53 and begins again, however long the program runs.
    const std::pair<std::int64_t, int> counts[] = {
        {0, 1}, {1, 2}, {49, 50}, {52, 53}, {53, 1}, {105, 53}, {106, 1},
        {691200, 28}, {std::int64_t(1) << 40, 47}};
    for (const auto &[tick, count] : counts)
        QCOMPARE(blinkCountAt(tick), count);
    QList<int> frames;
    for (std::int64_t tick = 0; tick <= 2 * kBlinkCycle; ++tick)
        frames << blinkFrameForCount(blinkCountAt(tick));
    QCOMPARE(frames[0], 0);   // count 1
    QCOMPARE(frames[49], 0);  // count 50
    QCOMPARE(frames[50], 1);  // count 51: half closed
    QCOMPARE(frames[51], 2);  // count 52: closed
    QCOMPARE(frames[52], 1);  // count 53: half closed
    QCOMPARE(frames[53], 0);  // count 1 again, open
    QCOMPARE(frames.mid(0, kBlinkCycle), frames.mid(kBlinkCycle, kBlinkCycle));

    // The next change of frame, from every tick of two cycles: the first
    // later tick whose frame differs, found by looking tick by tick.
    for (std::int64_t tick = 0; tick < 2 * kBlinkCycle; ++tick) {
        std::int64_t next = tick + 1;
        while (blinkFrameForCount(blinkCountAt(next)) == blinkFrameForCount(blinkCountAt(tick)))
            ++next;
        QCOMPARE(nextBlinkChange(tick), next);
    }
}

QTEST_APPLESS_MAIN(TestGaze)
#include "test_gaze.moc"
