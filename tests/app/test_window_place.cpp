// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
// The mascot's place over a life: the first start, a start on the screen it
// knows, monitors that go and come, drags, and a window manager that puts
// the window elsewhere than asked. The desktop is a fake one: monitors, a
// window manager that adds its offset at map, and the settings file.
#include <QTemporaryDir>
#include <QTest>

#include <optional>
#include <vector>

#include "app/window/window_place.h"

using namespace marumi;

namespace {
// A desktop at 96 dpi (15 twips per pixel) whose window manager shows the
// window `offset` off every place asked, as i3 does.
struct FakeDesktop {
    std::vector<QRect> monitors{QRect(0, 0, 1024, 768)};
    QPoint offset;
    QPoint asked;
    std::optional<QPoint> shown;

    WindowPlace::Desktop desktop()
    {
        return {.monitors = [this] { return monitors; },
                .twipsPerPixel = [] { return QPointF(15, 15); },
                .move = [this](QPoint at) { asked = at; shown = at + offset; },
                .shownAt = [this] { return shown; }};
    }
};

struct Fixture {
    QTemporaryDir dir;
    QString ini = dir.filePath(QStringLiteral("marumi2.ini"));
    settings::Settings settings{ini.toStdString()};
    FakeDesktop fake;
    WindowPlace place{settings, fake.desktop()};

    explicit Fixture(const QByteArray &file = {})
    {
        QFile out(ini);
        if (!file.isEmpty() && !(out.open(QIODevice::WriteOnly) && out.write(file) == file.size()))
            qFatal("cannot write the fixture's settings file");
        place.measure();
    }
    QPoint stored() const { return {settings.left(-1), settings.top(-1)}; }
};

const QByteArray kKnownScreen = "[settei]\nsx=15360\nux=3000\nuy=4500\n";
} // namespace

class TestWindowPlace : public QObject {
    Q_OBJECT
private slots:
    void startPlaces_data();
    void startPlaces();
    void noMonitorWaitsForOne();
    void aMonitorGoneTakesTheMascotAlong();
    void dropStores_data();
    void dropStores();
    void clickKeepsTheExactTwips();
    void aPlaceOnTheWayIsNoMapOffset();
    void theMapOffsetIsTheLastBeforeThePress_data();
    void theMapOffsetIsTheLastBeforeThePress();
};

void TestWindowPlace::startPlaces_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<std::vector<QRect>>("monitors");
    QTest::addColumn<QPoint>("asked");
    QTest::addColumn<int>("screenWidth"); // as stored after the start

    const std::vector<QRect> one{QRect(0, 0, 1024, 768)};
    QTest::newRow("first start: centred") << QByteArray() << one << QPoint(472, 344) << 15360;
    QTest::newRow("known screen: the stored place") << kKnownScreen << one << QPoint(200, 300) << 15360;
    QTest::newRow("another width: centred again")
        << QByteArray("[settei]\nsx=19200\nux=3000\nuy=4500\n") << one << QPoint(472, 344) << 15360;
    // The place is kept even off screen, as long as enough of it shows.
    QTest::newRow("known screen, partly off")
        << QByteArray("[settei]\nsx=15360\nux=-600\nuy=4500\n") << one << QPoint(-40, 300) << 15360;
    // On a monitor that is gone: centred on the primary one.
    QTest::newRow("known screen, place out of reach")
        << QByteArray("[settei]\nsx=15360\nux=30000\nuy=4500\n") << one << QPoint(472, 344) << 15360;
    QTest::newRow("second monitor keeps it")
        << QByteArray("[settei]\nsx=15360\nux=30000\nuy=4500\n")
        << std::vector<QRect>{QRect(0, 0, 1024, 768), QRect(1024, 0, 1280, 1024)} << QPoint(2000, 300) << 15360;
}

void TestWindowPlace::startPlaces()
{
    QFETCH(QByteArray, file);
    QFETCH(std::vector<QRect>, monitors);
    Fixture f(file);
    f.fake.monitors = monitors;
    f.place.placeAtStart();
    QTEST(f.fake.asked, "asked");
    QTEST(f.settings.screenWidth(-1), "screenWidth");
}

void TestWindowPlace::noMonitorWaitsForOne()
{
    Fixture f(kKnownScreen);
    f.fake.monitors = {QRect(0, 0, 0, 0)};
    f.place.placeAtStart();
    QVERIFY(!f.fake.shown); // not placed
    f.place.startDrag();
    f.place.drop();
    QCOMPARE(f.stored(), QPoint(3000, 4500)); // nothing written

    f.fake.monitors = {QRect(0, 0, 1024, 768)};
    f.place.rescueIfLost(); // a monitor came
    QCOMPARE(f.fake.asked, QPoint(200, 300));
}

void TestWindowPlace::aMonitorGoneTakesTheMascotAlong()
{
    Fixture f(kKnownScreen);
    f.fake.monitors = {QRect(0, 0, 1024, 768), QRect(1024, 0, 1280, 1024)};
    f.place.placeAtStart();
    f.place.startDrag();
    f.place.dragTo({1500, 400});
    f.place.drop();
    QCOMPARE(f.stored(), QPoint(22500, 6000));

    f.fake.monitors = {QRect(0, 0, 1024, 768)};
    f.place.rescueIfLost();
    QCOMPARE(f.fake.asked, QPoint(472, 344));
    QCOMPARE(f.stored(), QPoint(22500, 6000)); // the file keeps it until the next press
}

void TestWindowPlace::dropStores_data()
{
    QTest::addColumn<QPoint>("offset");        // the window manager's, at map and after
    QTest::addColumn<QPoint>("heldAt");        // where it holds the window at the drop; (0,0): where dragged
    QTest::addColumn<QPoint>("stored");        // in twips

    QTest::newRow("where dragged") << QPoint() << QPoint() << QPoint(1500, 3000);
    // i3 floats the window 2 right and 18 down of every place: what a next
    // start asks for to show it there.
    QTest::newRow("window manager's offset") << QPoint(2, 18) << QPoint() << QPoint(1500, 3000);
    // Pulled back from between two monitors, or kept on the screen.
    QTest::newRow("held elsewhere at the drop") << QPoint() << QPoint(0, 200) << QPoint(0, 3000);
}

void TestWindowPlace::dropStores()
{
    QFETCH(QPoint, offset);
    QFETCH(QPoint, heldAt);
    Fixture f(kKnownScreen);
    f.fake.offset = offset;
    f.place.placeAtStart();
    f.place.follow(); // the window shows where the window manager put it
    f.place.learnMapOffset();
    f.place.startDrag();
    f.place.dragTo(QPoint(100, 200) + offset);
    f.fake.shown = heldAt.isNull() ? f.fake.asked : heldAt;
    f.place.drop();
    QTEST(f.stored(), "stored");
}

void TestWindowPlace::clickKeepsTheExactTwips()
{
    // 3001 twips is no whole pixel: a press without motion writes it back as
    // it is, not the pixel it was rounded to.
    Fixture f("[settei]\nsx=15360\nux=3001\nuy=4507\n");
    f.place.placeAtStart();
    f.place.learnMapOffset();
    f.place.startDrag();
    f.place.drop();
    QCOMPARE(f.stored(), QPoint(3001, 4507));
}

void TestWindowPlace::aPlaceOnTheWayIsNoMapOffset()
{
    // A busy window manager shows the window in the screen's corner when the
    // first picture is up, then where it puts it: 2 right and 18 down of the
    // place asked.
    Fixture f(kKnownScreen);
    f.place.placeAtStart();
    f.fake.shown = QPoint(0, 0);
    f.place.learnMapOffset();
    f.fake.shown = QPoint(202, 318);
    f.place.follow();
    f.place.startDrag();
    f.place.dragTo({302, 418});
    f.place.drop();
    QCOMPARE(f.stored(), QPoint(4500, 6000)); // 300, 400: the next start shows it at 302, 418

    // Once the user has pressed, a move by someone else is theirs, not the
    // window manager's offset at map.
    f.fake.shown = QPoint(500, 500);
    f.place.follow();
    f.place.startDrag();
    f.place.drop();
    QCOMPARE(f.stored(), QPoint((500 - 2) * 15, (500 - 18) * 15));
}

void TestWindowPlace::theMapOffsetIsTheLastBeforeThePress_data()
{
    QTest::addColumn<QPoint>("first");  // where the window shows with the first picture
    QTest::addColumn<QPoint>("then");   // where the window manager puts it after
    QTest::addColumn<QPoint>("stored"); // by a press without motion, in twips

    // i3 floats the window 2 right and 18 down only after the first picture.
    QTest::newRow("offset late") << QPoint(200, 300) << QPoint(202, 318) << QPoint(3000, 4500);
    // fluxbox first frames it below a title bar, then takes the bar away.
    QTest::newRow("offset gone") << QPoint(200, 318) << QPoint(200, 300) << QPoint(3000, 4500);
    // Another program moves it far before any press: that place is stored.
    QTest::newRow("moved far") << QPoint(200, 300) << QPoint(400, 500) << QPoint(6000, 7500);
}

void TestWindowPlace::theMapOffsetIsTheLastBeforeThePress()
{
    QFETCH(QPoint, first);
    QFETCH(QPoint, then);
    Fixture f(kKnownScreen);
    f.place.placeAtStart();
    f.fake.shown = first;
    f.place.learnMapOffset();
    f.fake.shown = then;
    f.place.follow();
    f.place.startDrag();
    f.place.drop();
    QTEST(f.stored(), "stored");
}

QTEST_GUILESS_MAIN(TestWindowPlace)
#include "test_window_place.moc"
