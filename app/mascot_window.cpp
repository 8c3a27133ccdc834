#include "app/mascot_window.h"

#include <algorithm>
#include <cmath>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <QApplication>
#include <QBackingStore>
#include <QCloseEvent>
#include <QLoggingCategory>
#include <QMenu>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include "app/clock_watch.h"
#include "app/pixel_output.h"
#include "app/placement.h"
#include "app/pointer_source.h"
#include "app/round_shape.h"
#include "app/window_hints.h"
#include "render/atlas.h"
#include "render/clock.h"
#include "render/layout.h"
#include "settings/numbers.h"

namespace marumi {

namespace {
QRect toRect(const layout::Box &box)
{
    return {box.x, box.y, box.w, box.h};
}

// X11 positions are 16-bit; keep a hand-edited far-away place representable.
int toWindowCoordinate(double pixels)
{
    return static_cast<int>(std::clamp<std::int64_t>(roundHalfEven(pixels), -30000, 30000));
}

qreal screenRatio()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 1.0;
}

std::vector<QRect> monitors()
{
    std::vector<QRect> rects;
    for (const QScreen *screen : QGuiApplication::screens())
        rects.push_back(screen->geometry());
    return rects;
}
} // namespace

MascotWindow::MascotWindow(const settings::Settings &settings, const QByteArray &display)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                           | Qt::WindowDoesNotAcceptFocus),
      settings_(settings)
{
    // The keyboard stays with the user's window: the mascot is shown without
    // activation (user time 0), and its hints say it takes no input, so no
    // click hands it the focus. The menu grabs the keyboard while it is
    // open, so its access keys still work.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QString());
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);

    menu_ = new QMenu(QStringLiteral("まるみメニュー"), this);
    menu_->setObjectName(QStringLiteral("umenu"));
    auto item = [this](int index, const char *caption, void (MascotWindow::*command)()) {
        QAction *action = menu_->addAction(QString::fromUtf8(caption));
        action->setObjectName(QStringLiteral("umenu1_%1").arg(index));
        connect(action, &QAction::triggered, this, command);
        return action;
    };
    auto separator = [this](int index) {
        menu_->addSeparator()->setObjectName(QStringLiteral("umenu1_%1").arg(index));
    };
    topmostItem_ = item(0, "常に手前に表示(&T)", &MascotWindow::toggleAlwaysOnTop);
    topmostItem_->setCheckable(true);
    separator(1);
    item(2, "うさぎの設定(&U)...", &MascotWindow::openRabbitDialog);
    separator(3);
    item(4, "バージョン情報(&A)...", &MascotWindow::openAboutDialog);
    separator(5);
    item(6, "終了(&X)", &MascotWindow::unload);

    passes_.setParent(this);
    pointer_ = new PointerSource(display, this);
    connect(pointer_, &PointerSource::motion, &passes_, &PassDriver::requestPass);
    clockWatch_ = new ClockWatch(this);
    connect(clockWatch_, &ClockWatch::clockStepped, &passes_, &PassDriver::requestPass);
    connect(clockWatch_, &ClockWatch::zoneChanged, &passes_, &PassDriver::requestPass);
}

MascotWindow::~MascotWindow()
{
    passes_.stop();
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
    twipsX_ = roundHalfEven16(tx);
    twipsY_ = roundHalfEven16(ty);

    const float width = float(sideTwips().width());
    const float height = float(sideTwips().height());
    const QSize pixels(toWindowCoordinate(width / tx), toWindowCoordinate(height / ty));
    setFixedSize(pixels);
    image_ = QImage(pixels, QImage::Format_RGB32);
    image_.fill(layout::kBackColor);

    rabbitKind_ = static_cast<std::int16_t>(
        std::clamp<std::int32_t>(settings_.rabbitKind(1), INT16_MIN, INT16_MAX));
    placeAtStart();
    // Monitors come and go while it runs, too.
    auto watchScreen = [this](QScreen *screen) {
        connect(screen, &QScreen::geometryChanged, this, &MascotWindow::rescueIfLost);
    };
    for (QScreen *screen : QGuiApplication::screens())
        watchScreen(screen);
    connect(qApp, &QGuiApplication::screenAdded, this, watchScreen);
    connect(qApp, &QGuiApplication::screenRemoved, this, &MascotWindow::rescueIfLost, Qt::QueuedConnection);
    connect(qApp, &QGuiApplication::primaryScreenChanged, this, &MascotWindow::rescueIfLost);

    // The circle's box runs from (1, 1) to (80, 80): the top row and the left
    // column stay outside, like the dial's one-pixel margin.
    QRegion round;
    for (const Span &span : ellipseSpans(1, 1, layout::kSide, layout::kSide))
        round += QRect(span.x0, span.y, span.x1 - span.x0, 1);
    setMask(round);

    topmostItem_->setChecked(true);
    setTopmost(true);
    windowHandle()->installEventFilter(this);

    atlas::copyTo(image_, layout::kDial.x, layout::kDial.y, atlas::kDial);
    const PassWants wants = drawTick(0);
    show();
    // A window covered by another when it maps is not exposed, and not
    // painted: the rest starts a moment later all the same.
    QTimer::singleShot(1000, this, &MascotWindow::afterFirstPicture);
    passes_.start([this](std::int64_t tick) { return drawTick(tick); }, wants);
}

// The place at start, from the stored one and the screen's width. With no
// monitor active there is no screen to measure: nothing is written and
// nothing placed until one comes (see rescueIfLost).
void MascotWindow::placeAtStart()
{
    waitingForMonitor_ = !anyMonitorActive(monitors());
    if (waitingForMonitor_)
        return;
    const double tx = twipsPerPixelX();
    const double ty = twipsPerPixelY();
    const float width = float(sideTwips().width());
    const float height = float(sideTwips().height());
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const float screenWidth = float(screen.width() * tx);
    const float screenHeight = float(screen.height() * ty);
    // 32 bits: 16 would overflow on any screen wider than 2184 pixels at 96 dpi.
    // Compared as it reads back: at 100 dpi "14745.6" is written and 14745
    // read, which is this screen all the same.
    const std::int32_t widthAsRead = settings::Settings::screenWidthAsRead(screenWidth);
    const std::int32_t savedScreenWidth = settings_.screenWidth(widthAsRead);
    settings_.setScreenWidth(screenWidth);

    // Only a change of width counts as a new screen. A new screen centres the
    // window exactly; otherwise the stored place is used as it is, even off
    // screen, with a centre rounded to whole twips when none is stored.
    const float centreLeft = (screenWidth - width) / 2;
    const float centreTop = (screenHeight - height) / 2;
    if (savedScreenWidth != widthAsRead) {
        setPosition(centreLeft, centreTop);
    } else {
        const float l = float(settings_.left(roundHalfEven32(centreLeft)));
        const float t = float(settings_.top(roundHalfEven32(centreTop)));
        setPosition(l, t);
        // A place on a monitor that is gone would leave the mascot out of
        // sight and reach: it comes up as on a new screen instead. The file
        // keeps the place until the next press.
        rescueIfLost();
    }
}

// One pass: what the tick shows, drawn; and what it leaves waiting.
PassWants MascotWindow::drawTick(std::int64_t tick)
{
    const PointerSource::Reading pointer = pointer_->read(screenRatio());
    const clock::LocalMinute now = clock::localMinuteNow();
    frame::Inputs in;
    in.tick = tick;
    in.pointer = {pointer.position.x(), pointer.position.y()};
    in.leftTwips = left_;
    in.topTwips = top_;
    in.twipsX = twipsX_;
    in.twipsY = twipsY_;
    in.rabbitKind = rabbitKind_;
    in.hour = now.hour;
    in.minute = now.minute;
    const frame::Frame next = frame::frameAt(in);
    const frame::Changed changed = frame::draw(image_, next, &shown_);
    shown_ = next;
    if (changed.clock)
        refresh(toRect(layout::kClock));
    if (changed.face())
        refresh(QRect(layout::kFace.x, changed.faceTop, layout::kFace.w, changed.faceRows));

    PassWants wants;
    wants.untilMinute = now.untilNext;
    wants.atMostTicks = pointer_->ticksBetweenReadings();
    // Moved at this tick and at the one before: the pointer is in motion.
    // Look again at the next tick instead of being woken by each of the
    // hundreds of moves a mouse reports a second; once a tick finds it
    // still, its next move wakes the program.
    const bool inMotion = motion_.inMotion(pointer.moved, tick);
    wants.nextTick = inMotion;
    pointer_->wakeOnMotion(!inMotion);
    return wants;
}

void MascotWindow::setPosition(float leftTwips, float topTwips)
{
    left_ = leftTwips;
    top_ = topTwips;
    placed_ = QPoint(toWindowCoordinate(left_ / twipsPerPixelX()),
                     toWindowCoordinate(top_ / twipsPerPixelY()));
    move(placed_);
    asked_ = {QPointF(left_, top_), placed_};
    passes_.requestPass();
}

// The window's sides in twips: whole-twip multiples of 80, so at a
// fractional twips per pixel the window is a little off 80 pixels.
QSizeF MascotWindow::sideTwips() const
{
    return {float(std::int16_t(twipsX_ * layout::kSide)), float(std::int16_t(twipsY_ * layout::kSide))};
}

// The window is at whole pixel `at` now, where the program did not put it
// by setPosition: the place in twips follows.
void MascotWindow::takePlace(QPoint at)
{
    placed_ = at;
    left_ = float(at.x() * twipsPerPixelX());
    top_ = float(at.y() * twipsPerPixelY());
    passes_.requestPass();
}

void MascotWindow::centreOnPrimaryMonitor()
{
    const QRect monitor = QGuiApplication::primaryScreen()->geometry();
    const double tx = twipsPerPixelX();
    const double ty = twipsPerPixelY();
    const QSizeF side = sideTwips();
    setPosition(float(monitor.x() * tx + (monitor.width() * tx - float(side.width())) / 2),
                float(monitor.y() * ty + (monitor.height() * ty - float(side.height())) / 2));
}

void MascotWindow::rescueIfLost()
{
    if (waitingForMonitor_) {
        placeAtStart();
        return;
    }
    if (!anyMonitorActive(monitors()))
        return; // nowhere to go until a monitor comes back
    if (!reachable(QRect(placed_, size()), monitors()))
        centreOnPrimaryMonitor();
}

void MascotWindow::setRabbitKind(int kind)
{
    rabbitKind_ = static_cast<std::int16_t>(std::clamp(kind, INT16_MIN, INT16_MAX));
    passes_.requestPass();
}

bool MascotWindow::alwaysOnTop() const
{
    return topmostItem_->isChecked();
}

void MascotWindow::setTopmost(bool topmost)
{
    if (!windowHandle() || !windowHandle()->isVisible()) {
        // Not mapped yet: the window manager reads the flag when it maps us.
        if (!testAttribute(Qt::WA_WState_Created))
            create();
        x11::setDesktopStates(x11::qtConnection(), windowHandle());
        windowHandle()->setFlag(Qt::WindowStaysOnTopHint, topmost);
        return;
    }
    // Changing the widget's flags would re-create and flash the window; ask
    // the window manager instead.
    if (!x11::setAbove(x11::qtConnection(), windowHandle(), topmost))
        windowHandle()->setFlag(Qt::WindowStaysOnTopHint, topmost);
}

void MascotWindow::refresh(const QRect &area)
{
    // Called only when pixels changed: a picture that did not change needs no
    // trip to the X server. The changed part goes out as one PutImage where
    // the window's pixels are laid out as the picture's. Qt's backing store
    // is then left behind until Qt is about to show it again (see
    // eventFilter): a pass need not touch it. Elsewhere the part goes into
    // the store, the same pixels paintEvent would put there, and out through
    // Qt's flush.
    QWindow *window = windowHandle();
    if (!window || !window->isExposed()) {
        repaint(area);
        return;
    }
    if (window->devicePixelRatio() == 1.0 && image_.size() == size()
        && pixels_.put(static_cast<xcb_window_t>(window->winId()), image_, area)) {
        storeBehind_ |= area;
        return;
    }
    if (!bringStoreUpToDate(area)) {
        repaint(area);
        return;
    }
    backingStore()->flush(QRegion(area), window);
}

// Puts what the store lacks and `area` into it. Returns false when there
// is no store of the window's size.
bool MascotWindow::bringStoreUpToDate(const QRect &area)
{
    if (!copyIntoStore(storeBehind_ | area))
        return false;
    storeBehind_ = QRect();
    return true;
}

// An expose: Qt is about to show its backing store, repainting only what
// it holds dirty and putting the rest as it is. What the passes put
// straight into the window goes into the store first.
bool MascotWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Expose && watched == windowHandle() && !storeBehind_.isEmpty())
        bringStoreUpToDate(QRect());
    return QWidget::eventFilter(watched, event);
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
    if (target && atlas::holdsPixelsAsAtlas(*target) && target->devicePixelRatio() == 1.0
        && target->size() == image_.size()) {
        atlas::copyTo(*target, area.x(), area.y(), image_,
                      atlas::Region{area.x(), area.y(), area.width(), area.height()});
    } else {
        QPainter painter(device);
        painter.drawImage(area, image_, area);
    }
    store->endPaint();
    return true;
}

// What waits until the window first shows: the program's icon, the
// pointer's own connections, and the end of the window by another program.
void MascotWindow::afterFirstPicture()
{
    if (restStarted_)
        return;
    restStarted_ = true;
    QApplication::setWindowIcon(atlas::programIcon());
    // Mapped by now: a window manager that put us on one workspace only
    // (KWin reads neither the sticky state nor the number at map) is asked.
    x11::askForEveryDesktop(x11::qtConnection(), windowHandle());
    x11::dropAttentionMark(x11::qtConnection(), windowHandle());
    pixels_.attach(x11::qtConnection(), static_cast<xcb_window_t>(winId()));
    pointer_->start();
    // Destroyed by another program: ended as by the menu's exit. Qt's
    // requests about the window that is gone draw errors on the way out;
    // they are expected, and not shown.
    pointer_->watchWindow(static_cast<xcb_window_t>(winId()));
    connect(pointer_, &PointerSource::placeMayHaveChanged, this, &MascotWindow::checkPlace);
    connect(pointer_, &PointerSource::windowGone, this, [this] {
        QLoggingCategory::setFilterRules(QStringLiteral("qt.qpa.xcb.warning=false"));
        unload();
    });
    passes_.requestPass();
#ifdef __GLIBC__
    // Starting leaves freed blocks all over the heap (the plugin lists, the
    // icon's decoding); give their pages back, as the mascot then runs for days.
    malloc_trim(0);
#endif
}

void MascotWindow::paintEvent(QPaintEvent *event)
{
    if (!restStarted_) // the first picture is on its way; the rest can start
        QTimer::singleShot(0, this, &MascotWindow::afterFirstPicture);
    QPainter painter(this);
    // Whole-number scaling without smoothing keeps the pixel art crisp.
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
        dragPath_.clear();
        break;
    case Qt::RightButton:
        focusBeforeMenu_ = x11::focusedWindow(x11::qtConnection());
        menu_->exec(event->globalPosition().toPoint());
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
    move(to);
    takePlace(to);
    dragPath_.insert(to);
}

// Someone else moved the window: the window manager at map time, its
// keyboard or Alt+drag moves, another program. The place follows, so that
// the gaze looks from where the window is and a press writes that place.
// A place the program asked for itself keeps its exact twips.
void MascotWindow::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    checkPlace();
}

// Where the window is now, asked of the server, when nobody drags it. Also
// when the pointer's watch saw the window manager's frame move: a window
// manager taking the window in may move its frame after the place it
// reported, and tell nobody.
void MascotWindow::checkPlace()
{
    if (dragging_ || !isVisible())
        return;
    // Qt's pos() may be relative to a window manager's frame just after it
    // took the window in; the server knows where it is.
    QPoint at = pos();
    if (QPoint native; x11::rootPosition(x11::qtConnection(), windowHandle(), native))
        at = native / screenRatio();
    const bool dropping = released_.isValid() && endsTheDrop(released_.elapsed());
    // Late word of one of the drag's own moves (mutter passes them on
    // slowly) is no move by the window manager.
    if (at == placed_ || (dropping && dragPath_.contains(at)))
        return;
    // Until the first picture, a move is the window manager taking the
    // window in: it does the same at the next start.
    if (!restStarted_)
        mapOffset_ = at - asked_.pixels;
    takePlace(at);
    // A window manager that keeps windows on screen when a monitor goes may
    // leave no more than a sliver of us there.
    rescueIfLost();
    if (dropping)
        storePlace();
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
    if (waitingForMonitor_)
        return; // no screen to measure a place on
    // Written after every left press, moved or not, where the drop ended:
    // the window manager may have held the window elsewhere than the last
    // move asked (a gap between monitors), or may still move it.
    released_.start();
    const QPoint dropped = placed_;
    checkPlace(); // stores a place the window manager changed
    if (placed_ == dropped)
        storePlace();
}

void MascotWindow::storePlace()
{
    const QPointF place = placeToStore(asked_, mapOffset_, placed_, twipsPerPixelX(), twipsPerPixelY());
    settings_.setLeft(float(place.x()));
    settings_.setTop(float(place.y()));
}

void MascotWindow::toggleAlwaysOnTop()
{
    // The item has flipped its check mark already; the window follows.
    setTopmost(topmostItem_->isChecked());
}

void MascotWindow::openRabbitDialog()
{
    openOnce(rabbitDialog_, makeRabbitDialog);
}

void MascotWindow::openAboutDialog()
{
    openOnce(aboutDialog_, makeAboutDialog);
}

void MascotWindow::openOnce(QPointer<QWidget> &dialog, const std::function<QWidget *()> &make)
{
    // A dialog that is open already stays as it is: not raised, not reset.
    if (dialog || !make)
        return;
    dialog = make();
    if (dialog) {
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        keepAbove(dialog);
        if (!dialog->isVisible())
            dialog->show();
        // Asked for explicitly: some window managers (icewm) focus a new
        // window of an owner only while that owner is active, which the
        // mascot never is.
        dialog->activateWindow();
        connect(dialog, &QObject::destroyed, this, &MascotWindow::giveFocusBack);
    }
}

// The last dialog closed: the keyboard goes back to the window that had it
// before the menu opened. Window managers that give the focus to none, to
// the root or to the mascot are asked once they have had their turn.
void MascotWindow::giveFocusBack()
{
    // Looked at once the dialog is wholly gone: a widget tells of its end
    // while pointers to it still hold.
    QTimer::singleShot(200, this, [this] {
        if (!rabbitDialog_ && !aboutDialog_ && !ending_)
            x11::giveFocusBack(x11::qtConnection(), focusBeforeMenu_, std::uint32_t(winId()));
    });
}

void MascotWindow::keepAbove(QWidget *dialog)
{
    // The mascot stays above every window, and the dialogs open at the
    // centre of the screen, where it sits on a first start. Window managers
    // keep a window above the one it is transient for (WM_TRANSIENT_FOR), in
    // the band of always-on-top windows too, also when a click on the mascot
    // raises it while a dialog is open.
    dialog->winId(); // creates its window, still hidden
    dialog->windowHandle()->setTransientParent(windowHandle());
}

void MascotWindow::bringToFront()
{
    rescueIfLost();
    raise();
    x11::bringForward(x11::qtConnection(), windowHandle());
    const bool above = alwaysOnTop();
    if (!above)
        setTopmost(true);
    QTimer::singleShot(3000, this, [this, above] {
        x11::takeNoFocus(x11::qtConnection(), windowHandle());
        if (!above && !alwaysOnTop())
            setTopmost(false);
    });
}

void MascotWindow::unload()
{
    if (ending_)
        return;
    ending_ = true;
    passes_.stop();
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
