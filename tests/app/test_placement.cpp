// Whether the round window shows enough of itself on some monitor to be
// seen and taken with the mouse.
#include <QTest>

#include <vector>

#include "app/placement.h"

using namespace marumi;

using Monitors = std::vector<QRect>;
Q_DECLARE_METATYPE(Monitors)

class TestPlacement : public QObject {
    Q_OBJECT
private slots:
    void reachable_data();
    void reachable();
    void anyMonitorActive_data();
    void anyMonitorActive();
    void placeToStore_data();
    void placeToStore();
    void endsTheDrop();
};

void TestPlacement::reachable_data()
{
    QTest::addColumn<QPoint>("at"); // the window's top-left corner; it is 80 x 80
    QTest::addColumn<Monitors>("monitors");
    QTest::addColumn<bool>("reachable");
    const Monitors one{{0, 0, 1024, 768}};
    const Monitors two{{0, 0, 1024, 768}, {1024, 0, 1280, 1024}};
    QTest::newRow("centred") << QPoint(472, 344) << one << true;
    QTest::newRow("half off the left edge") << QPoint(-40, 300) << one << true;
    QTest::newRow("a quarter in the top-left corner") << QPoint(-40, -40) << one << true;
    QTest::newRow("wholly off screen") << QPoint(2000, 300) << one << false;
    QTest::newRow("far off, negative") << QPoint(-30000, -30000) << one << false;
    // Only the corner of the outer square shows, outside the circle.
    QTest::newRow("a sliver of the corner") << QPoint(1016, 760) << one << false;
    QTest::newRow("a thin slice of the circle") << QPoint(1024 - 6, 300) << one << false;
    QTest::newRow("a slice wide enough") << QPoint(1024 - 24, 300) << one << true;
    QTest::newRow("on the second monitor") << QPoint(1500, 500) << two << true;
    QTest::newRow("the second monitor gone") << QPoint(1500, 500) << one << false;
    QTest::newRow("below the first, beside the second") << QPoint(500, 900) << two << false;
    QTest::newRow("across the seam of two") << QPoint(984, 300) << two << true;
    QTest::newRow("no monitors") << QPoint(0, 0) << Monitors{} << false;
}

void TestPlacement::reachable()
{
    QFETCH(QPoint, at);
    QFETCH(Monitors, monitors);
    QFETCH(bool, reachable);
    QCOMPARE(marumi::reachable(QRect(at, QSize(80, 80)), monitors), reachable);
}

void TestPlacement::anyMonitorActive_data()
{
    QTest::addColumn<Monitors>("monitors");
    QTest::addColumn<bool>("active");
    QTest::newRow("none") << Monitors{} << false;
    // What the window system names when every output is off.
    QTest::newRow("one of no size") << Monitors{{0, 0, 0, 0}} << false;
    QTest::newRow("one of no width") << Monitors{{0, 0, 0, 768}} << false;
    QTest::newRow("one") << Monitors{{0, 0, 1024, 768}} << true;
    QTest::newRow("one left of the origin") << Monitors{{-1280, 0, 1280, 1024}} << true;
    QTest::newRow("one of no size and one") << Monitors{{0, 0, 0, 0}, {0, 0, 1024, 768}} << true;
}

void TestPlacement::anyMonitorActive()
{
    QFETCH(Monitors, monitors);
    QFETCH(bool, active);
    QCOMPARE(marumi::anyMonitorActive(monitors), active);
}

void TestPlacement::placeToStore_data()
{
    QTest::addColumn<QPointF>("askedTwips");
    QTest::addColumn<QPoint>("askedPixels");
    QTest::addColumn<QPoint>("mapOffset");
    QTest::addColumn<QPoint>("shown");
    QTest::addColumn<double>("twips");
    QTest::addColumn<QPointF>("stored");
    // Shown where asked: the twips asked, unrounded.
    QTest::newRow("where asked") << QPointF(4507, 3000) << QPoint(300, 200) << QPoint() << QPoint(300, 200)
                                 << 15.0 << QPointF(4507, 3000);
    // i3 floats a new window 2 px right and 18 px down of the place asked.
    QTest::newRow("i3, a click") << QPointF(4500, 3000) << QPoint(300, 200) << QPoint(2, 18)
                                 << QPoint(302, 218) << 15.0 << QPointF(4500, 3000);
    QTest::newRow("i3, a drag") << QPointF(4500, 3000) << QPoint(300, 200) << QPoint(2, 18)
                                << QPoint(402, 168) << 15.0 << QPointF(6000, 2250);
    QTest::newRow("kept on the screen at map, a click")
        << QPointF(-300, 1500) << QPoint(-20, 100) << QPoint(20, 0) << QPoint(0, 100) << 15.0
        << QPointF(-300, 1500);
    QTest::newRow("moved by others") << QPointF(4500, 3000) << QPoint(300, 200) << QPoint()
                                     << QPoint(100, 92) << 15.0 << QPointF(1500, 1380);
    QTest::newRow("14.4 twips per pixel") << QPointF(7080.5f, 12) << QPoint(492, 1) << QPoint()
                                          << QPoint(500, 1) << 14.4 << QPointF(7200, 14.4f);
}

void TestPlacement::placeToStore()
{
    QFETCH(QPointF, askedTwips);
    QFETCH(QPoint, askedPixels);
    QFETCH(QPoint, mapOffset);
    QFETCH(QPoint, shown);
    QFETCH(double, twips);
    QFETCH(QPointF, stored);
    const QPointF got = marumi::placeToStore({askedTwips, askedPixels}, mapOffset, shown, twips, twips);
    // Stored in single precision, as the place is kept.
    QCOMPARE(float(got.x()), float(stored.x()));
    QCOMPARE(float(got.y()), float(stored.y()));
}

void TestPlacement::endsTheDrop()
{
    QVERIFY(marumi::endsTheDrop(0));
    QVERIFY(marumi::endsTheDrop(marumi::kDropSettleMs));
    QVERIFY(!marumi::endsTheDrop(marumi::kDropSettleMs + 1));
    QVERIFY(!marumi::endsTheDrop(-1));
}

QTEST_APPLESS_MAIN(TestPlacement)
#include "test_placement.moc"
