// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
#include "app/window/mascot_window.h"

#include <algorithm>
#include <vector>

#include <QApplication>
#include <QBackingStore>
#include <QCloseEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include "app/window/round_shape.h"
#include "app/window/window_hints.h"
#include "render/atlas.h"
#include "render/layout.h"
#include "settings/numbers.h"

namespace marumi {

namespace {
QRect toRect(const layout::Box &box)
{
    return {box.x, box.y, box.w, box.h};
}

std::vector<QRect> monitors()
{
    std::vector<QRect> rects;
    for (const QScreen *screen : QGuiApplication::screens())
        rects.push_back(screen->geometry());
    return rects;
}
} // namespace

MascotWindow::MascotWindow(const settings::Settings &settings)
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
        QAction *action = menu_->addAction(QCoreApplication::translate("MascotWindow", caption));
        action->setObjectName(QStringLiteral("umenu1_%1").arg(index));
        connect(action, &QAction::triggered, this, command);
        return action;
    };
    auto separator = [this](int index) {
        menu_->addSeparator()->setObjectName(QStringLiteral("umenu1_%1").arg(index));
    };
    topmostItem_ = item(0, QT_TRANSLATE_NOOP("MascotWindow", "常に手前に表示(&T)"), &MascotWindow::toggleAlwaysOnTop);
    topmostItem_->setCheckable(true);
    separator(1);
    item(2, QT_TRANSLATE_NOOP("MascotWindow", "うさぎの設定(&U)..."), &MascotWindow::openRabbitDialog);
    separator(3);
    item(4, QT_TRANSLATE_NOOP("MascotWindow", "バージョン情報(&A)..."), &MascotWindow::openAboutDialog);
    separator(5);
    item(6, QT_TRANSLATE_NOOP("MascotWindow", "終了(&X)"), &MascotWindow::unload);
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

    const QSizeF side = sideTwips(twipsX_, twipsY_);
    const QSize pixels = sidePixels(side, tx, ty);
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
    // Created by now, with Qt's mask in place.
    x11::inputShapeLikeMask(x11::qtConnection(), windowHandle());

    atlas::copyTo(image_, layout::kDial.x, layout::kDial.y, atlas::kDial);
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
    const QSizeF side = sideTwips(twipsX_, twipsY_);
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
    const float centreLeft = (screenWidth - float(side.width())) / 2;
    const float centreTop = (screenHeight - float(side.height())) / 2;
    if (savedScreenWidth != widthAsRead) {
        setPlace({centreLeft, centreTop});
    } else {
        setPlace({float(settings_.left(roundHalfEven32(centreLeft))),
                  float(settings_.top(roundHalfEven32(centreTop)))});
        // A place on a monitor that is gone would leave the mascot out of
        // sight and reach: it comes up as on a new screen instead. The file
        // keeps the place until the next press.
        rescueIfLost();
    }
}

void MascotWindow::draw(const frame::Frame &frame)
{
    const frame::Changed changed = frame::draw(image_, frame, drawn_ ? &shown_ : nullptr);
    shown_ = frame;
    drawn_ = true;
    if (changed.clock)
        putOnScreen(toRect(layout::kClock));
    if (changed.face())
        putOnScreen(QRect(layout::kFace.x, changed.faceTop, layout::kFace.w, changed.faceRows));
}

// Called only when pixels changed: a picture that did not change needs no
// trip to the X server. The part goes into Qt's backing store, the same
// pixels paintEvent would put there, and from there to the screen; a window
// that is not exposed gets it when it is, from the store.
void MascotWindow::putOnScreen(const QRect &area)
{
    QBackingStore *store = backingStore();
    if (!isVisible() || !store || store->size() != size()) {
        update(area); // painted when the window shows
        return;
    }
    const QRegion region(area);
    store->beginPaint(region);
    // The picture's pixels are opaque, so they read the same in a store with
    // premultiplied alpha (what the X11 backing store holds): an unscaled
    // store takes them as they are, with the atlas's own copy.
    auto *target = dynamic_cast<QImage *>(store->paintDevice());
    if (target && target->devicePixelRatio() == 1.0 && target->size() == image_.size()
        && atlas::holdsPixelsAsAtlas(*target)) {
        atlas::copyTo(*target, area.x(), area.y(), image_, {area.x(), area.y(), area.width(), area.height()});
    } else {
        QPainter painter(store->paintDevice());
        // Whole-number scaling without smoothing keeps the pixel art crisp.
        painter.drawImage(area, image_, area);
    }
    store->endPaint();
    if (windowHandle()->isExposed())
        store->flush(region, windowHandle());
}

void MascotWindow::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.drawImage(event->rect(), image_, event->rect());
    if (!painted_) {
        painted_ = true;
        emit firstPainted();
    }
}

void MascotWindow::setPlace(TwipsPlace place)
{
    place_ = place;
    placed_ = pixelPlace(place, twipsPerPixelX(), twipsPerPixelY());
    move(placed_);
    asked_ = {QPointF(place.left, place.top), placed_};
    emit changed();
}

// The window is at whole pixel `at` now, where the program did not put it
// by setPlace: the place in twips follows.
void MascotWindow::takePlace(QPoint at)
{
    placed_ = at;
    place_ = placeOfPixel(at, twipsPerPixelX(), twipsPerPixelY());
    emit changed();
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
        setPlace(centredOn(QGuiApplication::primaryScreen()->geometry(), sideTwips(twipsX_, twipsY_),
                           twipsPerPixelX(), twipsPerPixelY()));
}

void MascotWindow::setRabbitKind(int kind)
{
    rabbitKind_ = static_cast<std::int16_t>(std::clamp(kind, INT16_MIN, INT16_MAX));
    emit changed();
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
    settings_.setPlace(float(place.x()), float(place.y()));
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

void MascotWindow::checkPlace()
{
    if (dragging_ || !isVisible())
        return;
    // Qt's pos() may be relative to a window manager's frame just after it
    // took the window in; the server knows where it is.
    QPoint at = pos();
    if (QPoint native; x11::rootPosition(x11::qtConnection(), windowHandle(), native))
        at = native / windowHandle()->devicePixelRatio();
    const bool dropping = released_.isValid() && endsTheDrop(released_.elapsed());
    // Late word of one of the drag's own moves (mutter passes them on
    // slowly) is no move by the window manager.
    if (at == placed_ || (dropping && dragPath_.contains(at)))
        return;
    takePlace(at);
    // A window manager that keeps windows on screen when a monitor goes may
    // leave no more than a sliver of us there.
    rescueIfLost();
    if (dropping)
        storePlace();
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
    // A dialog whose window another program destroyed is gone for the
    // user, though not for Qt: it is let go, and a new one opens.
    if (dialog && dialog->internalWinId()
        && !x11::windowExists(x11::qtConnection(), static_cast<xcb_window_t>(dialog->internalWinId())))
        delete dialog;
    // A dialog that is open already stays as it is: not raised, not reset.
    if (dialog || !make)
        return;
    dialog = make();
    if (!dialog)
        return;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The mascot stays above every window, and the dialogs open at the
    // centre of the screen, where it sits on a first start. Window managers
    // keep a window above the one it is transient for (WM_TRANSIENT_FOR), in
    // the band of always-on-top windows too, also when a click on the mascot
    // raises it while a dialog is open.
    dialog->winId(); // creates its window, still hidden
    dialog->windowHandle()->setTransientParent(windowHandle());
    if (!dialog->isVisible())
        dialog->show();
    // Asked for explicitly: some window managers (icewm) focus a new window
    // of an owner only while that owner is active, which the mascot never is.
    dialog->activateWindow();
    connect(dialog, &QObject::destroyed, this, &MascotWindow::giveFocusBack);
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

void MascotWindow::afterFirstPicture()
{
    if (settled_)
        return;
    // Where the window shows now, off the place asked, is where the window
    // manager puts it when it takes it in, and will again at the next start.
    // Only now: on the way, while it reparents the window into its frame, a
    // window manager may report places that are none of these.
    checkPlace();
    mapOffset_ = placed_ - asked_.pixels;
    settled_ = true;
    // A window manager that put us on one workspace only (KWin reads neither
    // the sticky state nor the number at map) is asked.
    x11::askForEveryDesktop(x11::qtConnection(), windowHandle());
    x11::dropAttentionMark(x11::qtConnection(), windowHandle());
}

void MascotWindow::unload()
{
    if (ending_)
        return;
    ending_ = true;
    emit unloading();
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
