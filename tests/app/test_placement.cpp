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

QTEST_APPLESS_MAIN(TestPlacement)
#include "test_placement.moc"
