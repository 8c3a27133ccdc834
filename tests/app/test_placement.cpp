// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
// Where the mascot goes: twips to whole pixels and back, its sides, the
// centre of a monitor, and whether the round window shows enough of itself
// on some monitor to be seen and taken with the mouse.
#include <QTest>

#include <cmath>
#include <vector>

#include "app/window/placement.h"

using namespace marumi;

using Monitors = std::vector<QRect>;
// Registers the list of monitor rectangles so it can be used as a QTest data column.
Q_DECLARE_METATYPE(Monitors)

class TestPlacement : public QObject {
    Q_OBJECT
private slots:
    void places_data();
    void places();
    void sides_data();
    void sides();
    void reachable_data();
    void reachable();
    void anyMonitorActive_data();
    void anyMonitorActive();
    void placeToStore_data();
    void placeToStore();
    void endsTheDrop();
};

void TestPlacement::places_data()
{
    QTest::addColumn<double>("tx"); // twips per pixel
    QTest::addColumn<double>("ty");
    QTest::addColumn<float>("left"); // twips
    QTest::addColumn<float>("top");
    QTest::addColumn<QPoint>("pixel");
    QTest::newRow("96 dpi, whole") << 15.0 << 15.0 << 1500.f << 3000.f << QPoint(100, 200);
    QTest::newRow("halves to even, down") << 15.0 << 15.0 << 37.5f << 7.5f << QPoint(2, 0);
    QTest::newRow("halves to even, up") << 15.0 << 15.0 << 52.5f << 22.5f << QPoint(4, 2);
    // Halves go to the even neighbour below zero too: -22.5 / 15 = -1.5 gives -2.
    QTest::newRow("negative") << 15.0 << 15.0 << -150.f << -22.5f << QPoint(-10, -2);
    QTest::newRow("100 dpi") << 14.4 << 14.4 << 7200.f << 100.f << QPoint(500, 7);
    // 9e8 / 15 = 6e7 pixels is clamped to ±30000, inside the 16-bit coordinate range.
    QTest::newRow("far off, kept in 16 bits") << 15.0 << 15.0 << 9e8f << -9e8f << QPoint(30000, -30000);
}

void TestPlacement::places()
{
    QFETCH(double, tx);
    QFETCH(double, ty);
    QFETCH(float, left);
    QFETCH(float, top);
    QFETCH(QPoint, pixel);
    QCOMPARE(marumi::pixelPlace({left, top}, tx, ty), pixel);
    // A window found at a whole pixel has the twips of that pixel, which
    // lead back to it.
    const marumi::TwipsPlace found = marumi::placeOfPixel(pixel, tx, ty);
    // The twips of a pixel are the pixel times twips per pixel, stored as float, e.g. 500 * 14.4 =
    // 7200.
    QCOMPARE(found.left, float(pixel.x() * tx));
    QCOMPARE(found.top, float(pixel.y() * ty));
    QCOMPARE(marumi::pixelPlace(found, tx, ty), pixel);
}

// The centred places follow from the monitor centre (1536, 384) in pixels. At 96 dpi: 1536 * 15 -
// 1200 / 2 = 22440 and 384 * 15 - 600 = 5160.
void TestPlacement::sides_data()
{
    QTest::addColumn<double>("dpi");
    QTest::addColumn<QSize>("pixels");
    QTest::addColumn<QPointF>("centred"); // on a 1024 x 768 monitor at (1024, 0), twips
    QTest::newRow("96") << 96.0 << QSize(80, 80) << QPointF(22440, 5160);
    QTest::newRow("120") << 120.0 << QSize(80, 80) << QPointF(17952, 4128);
    // 14.4 twips per pixel, taken as 14 for the sides: a little under 80.
    QTest::newRow("100") << 100.0 << QSize(78, 78) << QPointF(21558.4, 4969.6);
    QTest::newRow("144") << 144.0 << QSize(80, 80) << QPointF(14960, 3440);
}

// The side in twips uses twips per pixel rounded to a whole number, times 80. The pixel size
// divides that side by the unrounded value, and centring puts the side's midpoint on the monitor's
// centre.
void TestPlacement::sides()
{
    QFETCH(double, dpi);
    QFETCH(QSize, pixels);
    QFETCH(QPointF, centred);
    // 1440 twips make an inch, so 96 dpi gives 15 twips per pixel.
    const double t = 1440.0 / dpi;
    const int whole = int(std::lround(t));
    const QSizeF side = marumi::sideTwips(whole, whole);
    QCOMPARE(side, QSizeF(whole * 80, whole * 80));
    QCOMPARE(marumi::sidePixels(side, t, t), pixels);
    const marumi::TwipsPlace place = marumi::centredOn(QRect(1024, 0, 1024, 768), side, t, t);
    QCOMPARE(place.left, float(centred.x()));
    QCOMPARE(place.top, float(centred.y()));
}

// The window is an 80 x 80 square holding a circle, and only the part of the circle that falls on
// a monitor counts. For example, (472, 344) is (1024 - 80) / 2 and (768 - 80) / 2, which centres
// the window on the first monitor.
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
    // The square spans x 500 to 580 and y 900 to 980, below the first monitor's bottom at 768 and
    // left of the second's left edge at 1024.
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

// A monitor counts only if it has both width and height. A negative origin does not disqualify it,
// and a single real monitor among empty ones is enough.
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

// When the window shows at the asked pixels plus the window manager's map offset, the asked twips
// are kept unrounded (4507 / 15 is not whole). Otherwise the shown place, less the offset, is
// converted: for the drag, (402 - 2, 168 - 18) * 15 = (6000, 2250).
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
    // The shown place (0, 100) is the asked (-20, 100) plus the offset (20, 0), so this counts as
    // shown where asked.
    QTest::newRow("kept on the screen at map, a click")
        << QPointF(-300, 1500) << QPoint(-20, 100) << QPoint(20, 0) << QPoint(0, 100) << 15.0
        << QPointF(-300, 1500);
    QTest::newRow("moved by others") << QPointF(4500, 3000) << QPoint(300, 200) << QPoint()
                                     << QPoint(100, 92) << 15.0 << QPointF(1500, 1380);
    // The shown x differs from the asked 492, so both coordinates come from the shown pixels: 500
    // * 14.4 = 7200 and 1 * 14.4 = 14.4.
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

// The drop ends for times from 0 up to and including kDropSettleMs, and not for a negative time or
// anything later.
void TestPlacement::endsTheDrop()
{
    QVERIFY(marumi::endsTheDrop(0));
    QVERIFY(marumi::endsTheDrop(marumi::kDropSettleMs));
    QVERIFY(!marumi::endsTheDrop(marumi::kDropSettleMs + 1));
    QVERIFY(!marumi::endsTheDrop(-1));
}

QTEST_APPLESS_MAIN(TestPlacement)
#include "test_placement.moc"
