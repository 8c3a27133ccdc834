#include "app/mascot_window.h"

#include <cmath>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QBackingStore>
#include <QCloseEvent>
#include <QCursor>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include "app/round_shape.h"
#include "app/x11_window.h"
#include "render/atlas.h"
#include "render/clock.h"
#include "render/gaze.h"
#include "settings/numbers.h"

namespace marumi {

namespace {
constexpr int kSide = 80;                        // window side in pixels
constexpr QRgb kBackColor = qRgb(192, 192, 192); // shows where the dial does not reach
constexpr QRect kFaceArea{24, 12, 32, 32};
constexpr QRect kClockArea{20, 50, 38, 11};
constexpr int kTimer1Interval = 125; // ms, the rabbit
constexpr int kClockInterval = 300;  // ms, Timer2: the clock

// X11 positions are 16-bit; keep a hand-edited far-away place representable.
int toWindowCoordinate(double pixels)
{
    return static_cast<int>(std::clamp<std::int64_t>(roundHalfEven(pixels), -30000, 30000));
}

struct MenuItem {
    const char *caption; // nullptr for a separator
};
constexpr MenuItem kMenuItems[] = {
    {"常に手前に表示(&T)"}, {nullptr}, {"うさぎの設定(&U)..."}, {nullptr},
    {"バージョン情報(&A)..."}, {nullptr}, {"終了(&X)"},
};
} // namespace

MascotWindow::MascotWindow(Module1 &module, const settings::Settings &settings)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      module_(module), settings_(settings)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QString());
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);

    timer1_.setParent(this); // a member, and a child so that it can be found by name
    timer1_.setObjectName(QStringLiteral("Timer1"));
    timer1_.setInterval(kTimer1Interval);
    connect(&timer1_, &QTimer::timeout, this, &MascotWindow::onTimer1);
    // The loop is about to wait: every event it held has run (see onTimer1).
    // Nested loops (an open menu) say so too, so ticks draw there as well.
    if (QAbstractEventDispatcher *loop = QAbstractEventDispatcher::instance(thread()))
        connect(loop, &QAbstractEventDispatcher::aboutToBlock, this, &MascotWindow::runDuePasses);

    umenu_ = new QMenu(QStringLiteral("まるみメニュー"), this);
    umenu_->setObjectName(QStringLiteral("umenu"));
    for (int index = 0; index < int(std::size(kMenuItems)); ++index) {
        QAction *item = kMenuItems[index].caption
                            ? umenu_->addAction(QString::fromUtf8(kMenuItems[index].caption))
                            : umenu_->addSeparator();
        item->setObjectName(QStringLiteral("umenu1_%1").arg(index));
        connect(item, &QAction::triggered, this, [this, index] { menuClicked(index); });
    }
    umenu1Topmost_ = umenu_->actions().at(0);
    umenu1Topmost_->setCheckable(true);
}

double MascotWindow::twipsPerPixelX() const
{
    return twipsPerPixel(QGuiApplication::primaryScreen()->logicalDotsPerInchX());
}

double MascotWindow::twipsPerPixelY() const
{
    return twipsPerPixel(QGuiApplication::primaryScreen()->logicalDotsPerInchY());
}

void MascotWindow::load()
{
    const double tx = twipsPerPixelX();
    const double ty = twipsPerPixelY();
    module_.intTwipsX = roundHalfEven16(tx);
    module_.intTwipsY = roundHalfEven16(ty);

    // The sides are whole-twip multiples of 80, so at a fractional twips per
    // pixel the window is a little off 80 pixels, as the twips say.
    const float width = float(std::int16_t(module_.intTwipsX * kSide));
    const float height = float(std::int16_t(module_.intTwipsY * kSide));
    const QSize pixels(toWindowCoordinate(width / tx), toWindowCoordinate(height / ty));
    setFixedSize(pixels);
    image_ = QImage(pixels, QImage::Format_RGB32);
    image_.fill(kBackColor);

    module_.intBlinkCount = 0;

    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const float screenWidth = float(screen.width() * tx);
    const float screenHeight = float(screen.height() * ty);
    module_.intSavedSX = settings_.screenWidth(roundHalfEven32(screenWidth));
    module_.intUshu = static_cast<std::int16_t>(
        std::clamp<std::int32_t>(settings_.rabbitKind(1), INT16_MIN, INT16_MAX));
    settings_.setScreenWidth(screenWidth);

    // Only a change of width counts as a new screen. A new screen centres the
    // window exactly; otherwise the stored place is used as it is, even off
    // screen, with a centre rounded to whole twips when none is stored.
    const float centreLeft = (screenWidth - width) / 2;
    const float centreTop = (screenHeight - height) / 2;
    if (float(module_.intSavedSX) != screenWidth) {
        setPosition(centreLeft, centreTop);
    } else {
        const float l = float(settings_.left(roundHalfEven32(centreLeft)));
        const float t = float(settings_.top(roundHalfEven32(centreTop)));
        setPosition(l, t);
    }

    // The circle's box runs from (1, 1) to (80, 80): the top row and the left
    // column stay outside, like the dial's one-pixel margin.
    QRegion round;
    for (const Span &span : ellipseSpans(1, 1, kSide, kSide))
        round += QRect(span.x0, span.y, span.x1 - span.x0, 1);
    setMask(round);

    umenu1Topmost_->setChecked(true);
    setTopmost(true);

    atlas::copyTo(image_, 0, 0, atlas::kDial);
    DrawClock();
    DrawRabbit();
    show();

    startTicks();
#ifdef __GLIBC__
    // Starting leaves freed blocks all over the heap (decoding the atlas, the
    // plugin lists); give their pages back, as the mascot then runs for days.
    malloc_trim(0);
#endif
}

void MascotWindow::setPosition(float leftTwips, float topTwips)
{
    {
        const std::lock_guard lock(frame_);
        left_ = leftTwips;
        top_ = topTwips;
    }
    placed_ = QPoint(toWindowCoordinate(left_ / twipsPerPixelX()),
                     toWindowCoordinate(top_ / twipsPerPixelY()));
    move(placed_);
}

bool MascotWindow::alwaysOnTop() const
{
    return umenu1Topmost_->isChecked();
}

void MascotWindow::setTopmost(bool topmost)
{
    if (!windowHandle() || !windowHandle()->isVisible()) {
        // Not mapped yet: the window manager reads the flag when it maps us.
        if (!testAttribute(Qt::WA_WState_Created))
            create();
        x11::setSkipTaskbarAndPager(windowHandle());
        windowHandle()->setFlag(Qt::WindowStaysOnTopHint, topmost);
        return;
    }
    // Changing the widget's flags would re-create and flash the window; ask
    // the window manager instead.
    if (!x11::setAbove(windowHandle(), topmost))
        windowHandle()->setFlag(Qt::WindowStaysOnTopHint, topmost);
}

void MascotWindow::DrawRabbit()
{
    QPoint pointer;
    if (!x11::pointerPosition(pointer))
        pointer = QCursor::pos();
    bool changed = false;
    {
        const std::lock_guard lock(frame_);
        changed = rabbitPass(pointer);
    }
    if (changed)
        refresh(kFaceArea);
}

// The rabbit's drawing into the picture, with frame_ held: the gaze toward
// `pointer`, the next blink, the face. Returns whether pixels changed.
bool MascotWindow::rabbitPass(QPoint pointer)
{
    const gaze::Point from =
        gaze::referencePoint(left_, top_, module_.intTwipsX, module_.intTwipsY);
    const int angle = gaze::GetAngleFromPoint(from.x, from.y, pointer.x(), pointer.y());
    const int direction = gaze::directionForAngle(angle);
    module_.intBlinkCount = static_cast<std::int16_t>(gaze::nextBlinkCount(module_.intBlinkCount));
    module_.intBlinkFrame = static_cast<std::int16_t>(gaze::blinkFrameForCount(module_.intBlinkCount));
    // The rabbit dialog sets the kind on the loop's thread.
    const std::int16_t kind = std::atomic_ref<std::int16_t>(module_.intUshu).load(std::memory_order_relaxed);
    const atlas::Region cell = atlas::faceCell(kind, direction, module_.intBlinkFrame);
    return atlas::copyTo(image_, kFaceArea.x(), kFaceArea.y(), cell);
}

void MascotWindow::DrawClock()
{
    const std::string timeText = clock::currentTimeText();
    bool changed = false;
    {
        const std::lock_guard lock(frame_);
        changed = clockPass(timeText);
    }
    if (changed)
        refresh(kClockArea);
}

// The clock's drawing of `timeText` into the picture, with frame_ held.
bool MascotWindow::clockPass(const std::string &timeText)
{
    return clock::drawTime(image_, timeText);
}

void MascotWindow::refresh(const QRect &area)
{
    // Called only when pixels changed: a picture that did not change needs no
    // trip to the X server. The changed part goes straight into the window's
    // backing store and out to the screen, the same pixels paintEvent would
    // put there, without the round of a paint event through the widget
    // machinery (which costs more than the rest of the tick together). Any
    // later expose still repaints through paintEvent.
    QWindow *window = windowHandle();
    if (!window || !window->isExposed() || !copyIntoStore(area)) {
        repaint(area);
        return;
    }
    backingStore()->flush(QRegion(area), window);
}

// Puts `area` of the picture into the window's backing store, not yet on the
// screen. Returns false when there is no store of the window's size.
bool MascotWindow::copyIntoStore(const QRect &area)
{
    QBackingStore *store = backingStore();
    if (!store || store->size() != size())
        return false;
    const QRegion region(area);
    store->beginPaint(region);
    QPaintDevice *device = store->paintDevice();
    // The picture's pixels are opaque, so they read the same in a store with
    // premultiplied alpha (what the X11 backing store holds).
    auto *target = dynamic_cast<QImage *>(device);
    {
        const std::lock_guard lock(frame_);
        if (target && atlas::holdsPixelsAsAtlas(*target) && target->devicePixelRatio() == 1.0
            && target->size() == image_.size()) {
            atlas::copyTo(*target, area.x(), area.y(), image_,
                          atlas::Region{area.x(), area.y(), area.width(), area.height()});
        } else {
            QPainter painter(device);
            painter.drawImage(area, image_, area);
        }
    }
    store->endPaint();
    return true;
}

// The clock (Timer2) ticks every 300 ms and the rabbit (Timer1) every 125 ms.
// Each wake-up of the program costs more than the drawing it does, so Timer2
// is a schedule rather than a timer of its own: a clock tick runs in the
// wake-up of the rabbit tick nearest to it, at most 62 ms early or late. The
// clock's ticks still average 300 ms and each is a whole tick of its own.
bool MascotWindow::clockTickDue()
{
    const qint64 now = ticks_.elapsed();
    if (now < clockDue_ - kTimer1Interval / 2)
        return false;
    clockDue_ += kClockInterval;
    if (clockDue_ <= now) // the ticks stood still (a suspended machine): start afresh
        clockDue_ = now + kClockInterval;
    return true;
}

// Where the server keeps records of pointer motion, a tick needs nothing of
// the event loop: the pointer's place comes from the records, and the
// drawing goes into the picture. The ticks then run on a thread of their own
// (see ticker.h) that also puts what they changed into the window, so the
// loop's thread does not wake for them at all. Elsewhere (no records, or a
// window that does not take the picture's pixels as they are), and once
// the records end, Timer1 ticks in the loop.
void MascotWindow::startTicks()
{
    ticks_.start();
    clockDue_ = kClockInterval;
    const qreal scale = windowHandle() ? windowHandle()->devicePixelRatio() : 0.0;
    if (x11::pointerFollowsRecords() && scale == std::round(scale)
        && x11::putPixelsInto(windowHandle(), int(scale))) {
        const QScreen *screen = QGuiApplication::primaryScreen();
        pointerRatio_ = screen ? screen->devicePixelRatio() : 1.0;
        windowHandle()->installEventFilter(this);
        if (ticker_.start(std::chrono::milliseconds(kTimer1Interval), [this] { return tickOffLoop(); }))
            return;
        ticksBackToLoop();
        return;
    }
    timer1_.start();
}

// A tick on the ticks' thread, as runDuePasses draws one in the loop: the
// clock first when its tick is due, then the rabbit.
bool MascotWindow::tickOffLoop()
{
    QPoint pointer;
    if (!x11::pointerFromRecords(pointer, pointerRatio_)) {
        QMetaObject::invokeMethod(this, [this] { ticksBackToLoop(); }, Qt::QueuedConnection);
        return false;
    }
    // Working out the time may read the time zone file: not with frame_ held.
    const bool clockTick = clockTickDue();
    const std::string timeText = clockTick ? clock::currentTimeText() : std::string();
    bool clockChanged = false;
    bool faceChanged = false;
    {
        const std::lock_guard lock(frame_);
        clockChanged = clockTick && clockPass(timeText);
        faceChanged = rabbitPass(pointer);
    }
    // Only this thread changes the picture: reading it needs no lock.
    if (putAll_.exchange(false)) {
        x11::putPixels(image_, image_.rect());
    } else {
        if (clockChanged)
            x11::putPixels(image_, kClockArea);
        if (faceChanged)
            x11::putPixels(image_, kFaceArea);
    }
    return true;
}

// The ticks' thread has stopped (the records ended) or could not start:
// Timer1 takes over on the schedule it left.
void MascotWindow::ticksBackToLoop()
{
    ticker_.stop();
    x11::putPixelsInto(nullptr, 1);
    if (QWindow *window = windowHandle())
        window->removeEventFilter(this);
    // What the ticks put on the screen went past the backing store.
    refresh(rect());
    if (!ending_)
        timer1_.start();
}

// While the ticks put their pixels on the screen past Qt's backing store, an
// expose would show what the store holds: the store takes the picture first.
// Should the ticks have put newer pixels meanwhile, the store's may reach the
// screen after them; the next tick after the expose puts the whole picture
// again.
bool MascotWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Expose && watched == windowHandle()) {
        copyIntoStore(rect());
        QMetaObject::invokeMethod(this, [this] { putAll_ = true; }, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

// A tick in the loop lets whatever the loop holds run before it draws: a
// clock tick, a press with its whole drag or menu, the dialogs' events. The
// tick itself only marks its drawing due; the drawing runs once the loop has
// run all of that and is about to wait again (runDuePasses), and so reads the
// pointer, the place and the rabbit kind as those events left them. That is
// one pass through the loop per wake-up instead of a second one, with a poll
// of its own, inside every tick.
void MascotWindow::onTimer1()
{
    // A loop that runs events without ever waiting for them (a wait of some
    // library's, spinning) never says it is about to wait: the drawing due
    // since the last tick runs now, a tick late, rather than never.
    if (rabbitPassDue_ || clockPassDue_)
        runDuePasses();
    if (clockTickDue())
        clockPassDue_ = true;
    rabbitPassDue_ = true;
}

void MascotWindow::runDuePasses()
{
    if (ending_)
        return;
    if (clockPassDue_) {
        clockPassDue_ = false;
        DrawClock();
    }
    if (rabbitPassDue_) {
        rabbitPassDue_ = false;
        DrawRabbit();
    }
}

void MascotWindow::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    // Whole-number scaling without smoothing keeps the pixel art crisp.
    const std::lock_guard lock(frame_);
    painter.drawImage(event->rect(), image_, event->rect());
}

void MascotWindow::mousePressEvent(QMouseEvent *event)
{
    switch (event->button()) {
    case Qt::LeftButton:
        // Where in the window it was grabbed. pos() is not asked: under a
        // reparenting window manager Qt may hold a stale place for us.
        dragging_ = true;
        dragOffset_ = event->position().toPoint();
        break;
    case Qt::RightButton:
        umenu_->exec(event->globalPosition().toPoint());
        break;
    default:
        break;
    }
}

void MascotWindow::mouseMoveEvent(QMouseEvent *event)
{
    if (!dragging_)
        return;
    if (!(event->buttons() & Qt::LeftButton)) {
        // The release went elsewhere (a grab by another client): end here.
        endDrag();
        return;
    }
    const QPoint to = event->globalPosition().toPoint() - dragOffset_;
    if (to == placed_)
        return;
    placed_ = to;
    move(to);
    const std::lock_guard lock(frame_);
    left_ = float(to.x() * twipsPerPixelX());
    top_ = float(to.y() * twipsPerPixelY());
}

void MascotWindow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        endDrag();
}

void MascotWindow::endDrag()
{
    if (!dragging_)
        return;
    dragging_ = false;
    // Written after every left press, moved or not.
    settings_.setLeft(left_);
    settings_.setTop(top_);
}

void MascotWindow::menuClicked(int index)
{
    switch (index) {
    case 0:
        // The action has flipped its check mark already; the window follows.
        setTopmost(umenu1Topmost_->isChecked());
        break;
    case 2:
        openOnce(rabbitDialog_, makeRabbitDialog);
        break;
    case 4:
        openOnce(aboutDialog_, makeAboutDialog);
        break;
    case 6:
        unload();
        break;
    default:
        break;
    }
}

void MascotWindow::openOnce(QPointer<QWidget> &dialog, const std::function<QWidget *()> &make)
{
    // A dialog that is open already stays as it is: not raised, not reset.
    if (dialog || !make)
        return;
    dialog = make();
    if (dialog) {
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        if (!dialog->isVisible())
            dialog->show();
    }
}

void MascotWindow::unload()
{
    if (ending_)
        return;
    ending_ = true;
    ticker_.stop();
    timer1_.stop();
    delete rabbitDialog_;
    delete aboutDialog_;
    QCoreApplication::quit();
}

void MascotWindow::closeEvent(QCloseEvent *event)
{
    // The window manager closing the mascot ends the program.
    event->accept();
    unload();
}

} // namespace marumi
