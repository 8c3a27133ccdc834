// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
// The mascot window on the offscreen platform: start-up, placement, the
// picture it holds, the gaze, and the menu commands.
#include <QMenu>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <fstream>
#include <functional>
#include <sstream>

#include "app/mascot.h"
#include "render/atlas.h"
#include "render/gaze.h"

using namespace marumi;

namespace {

std::string readFile(const std::filesystem::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::filesystem::path &p, const std::string &text)
{
    std::ofstream(p, std::ios::binary) << text;
}

QImage atlasRegion(const atlas::Region &r)
{
    QImage out(int(r.w), int(r.h), QImage::Format_RGB32);
    out.fill(Qt::magenta);
    atlas::copyTo(out, 0, 0, r);
    return out;
}

// Runs the event loop as the program's own loop does, waiting for events
// between them (QTest::qWait does not wait in the loop), for `ms` or until
// `done`.
void runLoop(int ms, const std::function<bool()> &done = {})
{
    QDeadlineTimer deadline(ms);
    QTimer wake;
    wake.start(5);
    while (!deadline.hasExpired() && !(done && done()))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// The screen the mascot sees, in twips.
struct ScreenTwips {
    int width, height;
};
ScreenTwips screenTwips()
{
    const QRect g = QGuiApplication::primaryScreen()->geometry();
    return {g.width() * 15, g.height() * 15};
}

// One mascot with its own settings file.
struct Fixture {
    QTemporaryDir dir;
    std::filesystem::path ini = std::filesystem::path(dir.path().toStdString()) / "marumi2.ini";
    settings::Settings settings{ini};
    std::unique_ptr<Mascot> mascot;
    MascotWindow *window = nullptr;

    void start()
    {
        mascot = std::make_unique<Mascot>(settings);
        window = &mascot->window();
        mascot->start();
    }

    const Ticker &passes() const { return mascot->ticker(); }

    // Runs the loop until a pass after the current one has drawn.
    void waitForPass()
    {
        const std::int64_t last = passes().lastTick();
        runLoop(2000, [&] { return passes().lastTick() != last; });
        QVERIFY(passes().lastTick() != last);
    }

    QImage face() const { return window->image().copy(24, 12, 32, 32); }
};

} // namespace

class TestMascot : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void placement_data();
    void placement();
    void rabbitKindAsRead_data();
    void rabbitKindAsRead();
    void windowShapeAndSize();
    void pictureAfterLoad();
    void gazeFollowsPointer_data();
    void gazeFollowsPointer();
    void blinkStartsOpen();
    void newKindShowsAtTheNextTick();
    void loopThatNeverWaitsStillDraws();
    void unknownKindDrawsWithoutCrash();
    void menuItems();
    void alwaysOnTopToggles();
    void dialogsOpenOnce();
    void leftPressWritesPlace();
    void rightAndMiddlePressWriteNothing();
    void exitWritesNothing();
};

void TestMascot::initTestCase()
{
    QCOMPARE(QGuiApplication::primaryScreen()->logicalDotsPerInchX(), 96.0);
}

void TestMascot::cleanup()
{
    // Dialogs made by a test are top-level windows of their own.
    qDeleteAll(QApplication::topLevelWidgets());
}

void TestMascot::placement_data()
{
    const ScreenTwips s = screenTwips();
    const int centreLeft = (s.width - 1200) / 2;
    const int centreTop = (s.height - 1200) / 2;
    QTest::addColumn<QString>("fileBefore");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("top");
    QTest::addColumn<QString>("fileAfter");

    const QString sx = QString::number(s.width);
    QTest::newRow("first start: centred, only sx written")
        << QString() << centreLeft << centreTop << QStringLiteral("[settei]\nsx=%1\n").arg(sx);
    QTest::newRow("same width: stored place, even partly off screen")
        << QStringLiteral("[settei]\nsx=%1\nux=-150\nuy=450\n").arg(sx) << -150 << 450
        << QStringLiteral("[settei]\nsx=%1\nux=-150\nuy=450\n").arg(sx);
    // Out of sight and reach: centred as on a new screen, the file kept.
    QTest::newRow("same width, wholly off screen: centred, place kept")
        << QStringLiteral("[settei]\nsx=%1\nux=-150\nuy=99990\n").arg(sx) << centreLeft << centreTop
        << QStringLiteral("[settei]\nsx=%1\nux=-150\nuy=99990\n").arg(sx);
    QTest::newRow("no sx: counts as the same width")
        << QStringLiteral("[settei]\nux=300\nuy=450\n") << 300 << 450
        << QStringLiteral("[settei]\nux=300\nuy=450\nsx=%1\n").arg(sx);
    QTest::newRow("other width: centred, sx rewritten, place kept")
        << QStringLiteral("[settei]\nsx=15360\nux=300\nuy=450\n") << centreLeft << centreTop
        << QStringLiteral("[settei]\nsx=%1\nux=300\nuy=450\n").arg(sx);
    QTest::newRow("fraction read as its whole part")
        << QStringLiteral("[settei]\nsx=%1\nux=7080.5\nuy=12\n").arg(sx) << 7080 << 12
        << QStringLiteral("[settei]\nsx=%1\nux=7080.5\nuy=12\n").arg(sx);
    QTest::newRow("garbage sx: centred")
        << QStringLiteral("[settei]\nsx=wide\nux=300\nuy=450\n") << centreLeft << centreTop
        << QStringLiteral("[settei]\nsx=%1\nux=300\nuy=450\n").arg(sx);
}

void TestMascot::placement()
{
    QFETCH(QString, fileBefore);
    QFETCH(int, left);
    QFETCH(int, top);
    QFETCH(QString, fileAfter);
    Fixture f;
    if (!fileBefore.isNull())
        writeFile(f.ini, fileBefore.toStdString());
    f.start();
    QCOMPARE(f.window->place().left, float(left));
    QCOMPARE(f.window->place().top, float(top));
    QCOMPARE(f.window->pos(), QPoint(qRound(left / 15.0), qRound(top / 15.0)));
    QCOMPARE(QString::fromStdString(readFile(f.ini)), fileAfter);
}

void TestMascot::rabbitKindAsRead_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("kind");
    QTest::newRow("absent") << QString() << 1;
    QTest::newRow("3") << "3" << 3;
    QTest::newRow("out of range kept") << "7" << 7;
    QTest::newRow("not a number") << "coco" << 0;
    QTest::newRow("beyond 16 bits saturates") << "70000" << 32767;
}

void TestMascot::rabbitKindAsRead()
{
    QFETCH(QString, value);
    QFETCH(int, kind);
    Fixture f;
    if (!value.isNull())
        writeFile(f.ini, "[settei]\nUshu=" + value.toStdString() + "\n");
    f.start();
    QCOMPARE(int(f.window->rabbitKind()), kind);
}

void TestMascot::windowShapeAndSize()
{
    Fixture f;
    f.start();
    QCOMPARE(f.window->size(), QSize(80, 80));
    QCOMPARE(f.window->objectName(), QStringLiteral("Form1"));
    QVERIFY(f.window->isVisible());
    QVERIFY(f.window->windowFlags() & Qt::FramelessWindowHint);
    const QRegion mask = f.window->mask();
    QCOMPARE(mask.boundingRect(), QRect(1, 1, 79, 79));
    // Top row and left column lie outside the circle; the middle is inside.
    for (int i = 0; i < 80; ++i) {
        QVERIFY(!mask.contains(QPoint(i, 0)));
        QVERIFY(!mask.contains(QPoint(0, i)));
    }
    QVERIFY(mask.contains(QPoint(40, 40)));
    // Round, not lopsided: symmetric about the centre pixel (40, 40).
    for (int y = 1; y < 80; ++y)
        for (int x = 1; x < 80; ++x) {
            QCOMPARE(mask.contains(QPoint(x, y)), mask.contains(QPoint(80 - x, y)));
            QCOMPARE(mask.contains(QPoint(x, y)), mask.contains(QPoint(y, x)));
        }
    QVERIFY(mask.contains(QPoint(40, 1)) && mask.contains(QPoint(1, 40)));
    QVERIFY(mask.contains(QPoint(40, 79)) && mask.contains(QPoint(79, 40)));
    QVERIFY(!mask.contains(QPoint(3, 3)));
    QVERIFY(!mask.contains(QPoint(78, 78)));
}

void TestMascot::pictureAfterLoad()
{
    Fixture f;
    f.start();
    const QImage &img = f.window->image();
    const QImage &a = atlas::image();
    // The dial, copied from (1, 385): rows 0..78 come from the atlas.
    for (int y = 0; y < 79; ++y)
        for (int x = 0; x < 80; ++x) {
            const bool face = QRect(24, 12, 32, 32).contains(x, y);
            const bool clock = QRect(20, 50, 38, 11).contains(x, y);
            if (face || clock)
                continue;
            QCOMPARE(img.pixel(x, y), a.pixel(x + 1, y + 385));
        }
    // The last row lies past the atlas: it keeps the background grey.
    for (int x = 0; x < 80; ++x)
        QCOMPARE(img.pixel(x, 79), qRgb(192, 192, 192));
    // The right column comes from atlas column 80.
    for (int y = 0; y < 79; ++y)
        QCOMPARE(img.pixel(79, y), a.pixel(80, y + 385));
}

void TestMascot::gazeFollowsPointer_data()
{
    QTest::addColumn<QPoint>("offset"); // from the reference point, screen y down
    QTest::addColumn<int>("direction");
    QTest::newRow("on the point") << QPoint(0, 0) << 0;
    QTest::newRow("above right") << QPoint(100, -100) << 1;
    QTest::newRow("right") << QPoint(50, 0) << 2;
    QTest::newRow("below right") << QPoint(100, 100) << 3;
    QTest::newRow("below") << QPoint(0, 50) << 4;
    QTest::newRow("below left") << QPoint(-100, 100) << 5;
    QTest::newRow("left") << QPoint(-50, 0) << 6;
    QTest::newRow("above left") << QPoint(-100, -100) << 7;
}

void TestMascot::gazeFollowsPointer()
{
    QFETCH(QPoint, offset);
    QFETCH(int, direction);
    Fixture f;
    writeFile(f.ini, "[settei]\nUshu=2\n");
    f.start();
    const gaze::Point ref = gaze::referencePoint(f.window->place().left, f.window->place().top, 15, 15);
    QCursor::setPos(ref.x + offset.x(), ref.y + offset.y());
    QCOMPARE(QCursor::pos(), QPoint(ref.x + offset.x(), ref.y + offset.y()));
    QVERIFY(QTest::qWaitForWindowExposed(f.window));
    // Where nothing tells of pointer motion (no X11 here), every tick looks.
    f.waitForPass();
    QCOMPARE(f.window->shownFrame().direction, direction);
    QCOMPARE(f.face(), atlasRegion(atlas::faceCell(2, direction, f.window->shownFrame().blinkFrame)));
    // A tick's picture goes straight to the window's backing store, which is
    // what the screen shows: all of it, not just the picture kept for repaints.
    const QImage shown = QGuiApplication::primaryScreen()->grabWindow(f.window->winId()).toImage();
    QCOMPARE(shown.convertToFormat(QImage::Format_RGB32), f.window->image());
}

void TestMascot::blinkStartsOpen()
{
    Fixture f;
    f.start();
    // The first picture is tick 0 of the grid: count 1, eyes open.
    QCOMPARE(f.passes().lastTick(), 0);
    QCOMPARE(f.window->shownFrame().blinkCount, 1);
    QCOMPARE(f.window->shownFrame().blinkFrame, 0);
    QCOMPARE(f.face(), atlasRegion(atlas::faceCell(1, f.window->shownFrame().direction, 0)));
}

void TestMascot::newKindShowsAtTheNextTick()
{
    Fixture f;
    f.start();
    QVERIFY(QTest::qWaitForWindowExposed(f.window));
    const gaze::Point ref = gaze::referencePoint(f.window->place().left, f.window->place().top, 15, 15);
    QCursor::setPos(ref.x + 50, ref.y); // direction 2
    f.waitForPass();
    // As the rabbit dialog's OK does it: the next tick draws the new kind.
    f.window->setRabbitKind(3);
    QCOMPARE(int(f.window->rabbitKind()), 3);
    QCOMPARE(f.passes().dueTick(), f.passes().lastTick() + 1);
    f.waitForPass();
    QCOMPARE(f.face(), atlasRegion(atlas::faceCell(3, 2, f.window->shownFrame().blinkFrame)));
}

void TestMascot::loopThatNeverWaitsStillDraws()
{
    Fixture f;
    f.start();
    // A loop that handles events but never waits for them (QTest::qWait
    // runs one so), as a library's wait might: the ticks still draw.
    const std::int64_t tick = f.passes().lastTick();
    QTest::qWait(600);
    QVERIFY2(f.passes().lastTick() - tick >= 2, "ticks stopped drawing in a loop that never waits");
}

void TestMascot::unknownKindDrawsWithoutCrash()
{
    for (const char *kind : {"0", "5", "6", "-32768", "32767"}) {
        Fixture f;
        writeFile(f.ini, std::string("[settei]\nUshu=") + kind + "\n");
        f.start();
        for (int i = 0; i < 3; ++i)
            f.waitForPass();
        // Whatever lies outside the atlas is not copied: the dial stays.
        QCOMPARE(f.window->image().pixel(79, 79), qRgb(192, 192, 192));
    }
}

void TestMascot::menuItems()
{
    Fixture f;
    f.start();
    QMenu *menu = f.window->contextMenu();
    QCOMPARE(menu->objectName(), QStringLiteral("umenu"));
    QCOMPARE(menu->title(), QStringLiteral("まるみメニュー"));
    // Four items between separators, named as the designer named them;
    // their captions are test_menu's.
    const QList<QAction *> items = menu->actions();
    QCOMPARE(items.size(), 7);
    for (int i = 0; i < items.size(); ++i) {
        QCOMPARE(items[i]->isSeparator(), i % 2 == 1);
        QCOMPARE(items[i]->objectName(), QStringLiteral("umenu1_%1").arg(i));
    }
    QVERIFY(items[0]->isCheckable());
    QVERIFY(items[0]->isChecked());
}

void TestMascot::alwaysOnTopToggles()
{
    Fixture f;
    f.start();
    QAction *item = f.window->contextMenu()->actions().at(0);
    QVERIFY(f.window->alwaysOnTop());
    item->trigger();
    QVERIFY(!item->isChecked());
    QVERIFY(!f.window->alwaysOnTop());
    QVERIFY(!(f.window->windowHandle()->flags() & Qt::WindowStaysOnTopHint));
    item->trigger();
    QVERIFY(item->isChecked());
    QVERIFY(f.window->windowHandle()->flags() & Qt::WindowStaysOnTopHint);
    // Place, size and picture are untouched by the change of layer.
    QCOMPARE(f.window->size(), QSize(80, 80));
    QVERIFY(f.window->isVisible());
}

void TestMascot::dialogsOpenOnce()
{
    Fixture f;
    f.start();
    int made[2] = {0, 0};
    f.window->makeRabbitDialog = [&] { ++made[0]; return new QWidget; };
    f.window->makeAboutDialog = [&] { ++made[1]; return new QWidget; };
    const QList<QAction *> items = f.window->contextMenu()->actions();
    items[2]->trigger();
    items[2]->trigger();
    items[4]->trigger();
    items[4]->trigger();
    QCOMPARE(made[0], 1);
    QCOMPARE(made[1], 1);
    // Each belongs to the mascot's window, which keeps it above the mascot.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w != f.window && w->isVisible() && !qobject_cast<QMenu *>(w))
            QCOMPARE(w->windowHandle()->transientParent(), f.window->windowHandle());
    // Closing a dialog lets the next command make a new one, and never ends
    // the program.
    const QWidgetList top = QApplication::topLevelWidgets();
    for (QWidget *w : top)
        if (w != f.window && w->isVisible() && !qobject_cast<QMenu *>(w))
            w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    items[2]->trigger();
    QCOMPARE(made[0], 2);
    QVERIFY(f.window->isVisible());
}

void TestMascot::leftPressWritesPlace()
{
    Fixture f;
    writeFile(f.ini, "[settei]\nsx=" + std::to_string(screenTwips().width) + "\nux=1500\nuy=3000\n");
    f.start();
    QCOMPARE(f.window->pos(), QPoint(100, 200));
    // A click without motion rewrites the same place.
    QTest::mousePress(f.window, Qt::LeftButton, {}, QPoint(40, 40));
    QTest::mouseRelease(f.window, Qt::LeftButton, {}, QPoint(40, 40));
    const std::string sx = std::to_string(screenTwips().width);
    QCOMPARE(readFile(f.ini), "[settei]\nsx=" + sx + "\nux=1500\nuy=3000\n");
    // A drag to 10 pixels beyond the left edge.
    QTest::mousePress(f.window, Qt::LeftButton, {}, QPoint(40, 40));
    QTest::mouseMove(f.window, QPoint(40 - 110, 40 + 7));
    QTest::mouseRelease(f.window, Qt::LeftButton, {}, QPoint(40 - 110, 40 + 7));
    QCOMPARE(f.window->pos(), QPoint(-10, 207));
    QCOMPARE(readFile(f.ini), "[settei]\nsx=" + sx + "\nux=-150\nuy=3105\n");
}

void TestMascot::rightAndMiddlePressWriteNothing()
{
    Fixture f;
    f.start();
    const std::string before = readFile(f.ini);
    QTest::mouseClick(f.window, Qt::MiddleButton, {}, QPoint(40, 40));
    bool menuShown = false;
    QMenu *menu = f.window->contextMenu();
    QTimer closer;
    closer.setSingleShot(true);
    connect(&closer, &QTimer::timeout, menu, [&] {
        menuShown = menu->isVisible();
        menu->close();
    });
    closer.start(50);
    QTest::mousePress(f.window, Qt::RightButton, {}, QPoint(40, 40));
    QTest::mouseRelease(f.window, Qt::RightButton, {}, QPoint(40, 40));
    QTRY_VERIFY(menuShown);
    QCOMPARE(readFile(f.ini), before);
}

void TestMascot::exitWritesNothing()
{
    Fixture f;
    f.start();
    QPointer<QWidget> dialog;
    f.window->makeAboutDialog = [&] { return dialog = new QWidget; };
    f.window->contextMenu()->actions().at(4)->trigger();
    QVERIFY(dialog);
    const std::string before = readFile(f.ini);
    QSignalSpy quit(qApp, &QCoreApplication::aboutToQuit);
    f.window->contextMenu()->actions().at(6)->trigger();
    QVERIFY(!dialog); // closed with the mascot
    QCOMPARE(readFile(f.ini), before);
    // quit() was asked for; the test's own event loop is not running, so
    // check that the passes have stopped instead.
    QCOMPARE(f.passes().dueTick(), -1);
    const std::int64_t tick = f.passes().lastTick();
    runLoop(300);
    QCOMPARE(f.passes().lastTick(), tick);
}

QTEST_MAIN(TestMascot)
#include "test_mascot.moc"
