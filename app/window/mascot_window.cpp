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
#include "render/atlas.h"
#include "render/layout.h"
#include "settings/numbers.h"

namespace marumi {

namespace {
QRect toRect(const layout::Box &box)
{
    return {box.x, box.y, box.w, box.h};
}

// The monitors, the primary one first.
std::vector<QRect> monitorsPrimaryFirst()
{
    std::vector<QRect> rects{QGuiApplication::primaryScreen()->geometry()};
    for (const QScreen *screen : QGuiApplication::screens())
        if (screen != QGuiApplication::primaryScreen())
            rects.push_back(screen->geometry());
    return rects;
}

QPointF primaryTwipsPerPixel()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return {marumi::twipsPerPixel(screen->logicalDotsPerInchX()),
            marumi::twipsPerPixel(screen->logicalDotsPerInchY())};
}
} // namespace

MascotWindow::MascotWindow(const settings::Settings &settings)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                           | Qt::WindowDoesNotAcceptFocus),
      settings_(settings),
      place_(settings, {.monitors = monitorsPrimaryFirst,
                        .twipsPerPixel = primaryTwipsPerPixel,
                        .move = [this](QPoint at) { move(at); },
                        .shownAt = [this]() -> std::optional<QPoint> {
                            if (!isVisible())
                                return std::nullopt;
                            // Qt's pos() may be relative to a window manager's
                            // decoration just after it took the window in;
                            // the server knows where it is.
                            if (const std::optional<QPoint> native = hints_.rootPosition())
                                return *native / windowHandle()->devicePixelRatio();
                            return pos();
                        }})
{
    connect(&place_, &WindowPlace::changed, this, &MascotWindow::changed);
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

void MascotWindow::load()
{
    place_.measure();
    setFixedSize(place_.sidePixels());
    image_ = QImage(place_.sidePixels(), QImage::Format_RGB32);
    image_.fill(layout::kBackColor);

    rabbitKind_ = static_cast<std::int16_t>(
        std::clamp<std::int32_t>(settings_.rabbitKind(1), INT16_MIN, INT16_MAX));
    place_.placeAtStart();
    // Monitors come and go while it runs, too.
    auto watchScreen = [this](QScreen *screen) {
        connect(screen, &QScreen::geometryChanged, &place_, &WindowPlace::rescueIfLost);
    };
    for (QScreen *screen : QGuiApplication::screens())
        watchScreen(screen);
    connect(qApp, &QGuiApplication::screenAdded, this, watchScreen);
    connect(qApp, &QGuiApplication::screenRemoved, &place_, &WindowPlace::rescueIfLost, Qt::QueuedConnection);
    connect(qApp, &QGuiApplication::primaryScreenChanged, &place_, &WindowPlace::rescueIfLost);

    // The circle's box runs from (1, 1) to (80, 80): the top row and the left
    // column stay outside, like the dial's one-pixel margin.
    QRegion round;
    for (const Span &span : ellipseSpans(1, 1, layout::kSide, layout::kSide))
        round += QRect(span.x0, span.y, span.x1 - span.x0, 1);
    setMask(round);

    topmostItem_->setChecked(true);
    setTopmost(true);
    // Created by now, with Qt's mask in place.
    hints_.inputShapeLikeMask();

    atlas::copyTo(image_, layout::kDial.x, layout::kDial.y, atlas::kDial);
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
        hints_.setDesktopStates();
        windowHandle()->setFlag(Qt::WindowStaysOnTopHint, topmost);
        return;
    }
    // Changing the widget's flags would re-create and flash the window; ask
    // the window manager instead.
    if (!hints_.setAbove(topmost))
        windowHandle()->setFlag(Qt::WindowStaysOnTopHint, topmost);
}

void MascotWindow::mousePressEvent(QMouseEvent *event)
{
    switch (event->button()) {
    case Qt::LeftButton:
        // Where in the window it was grabbed. pos() is not asked: under a
        // reparenting window manager Qt may hold a stale place for us.
        dragOffset_ = event->position().toPoint();
        place_.startDrag();
        break;
    case Qt::RightButton:
        focusBeforeMenu_ = hints_.focusedWindow();
        menu_->exec(event->globalPosition().toPoint());
        break;
    default:
        break;
    }
}

void MascotWindow::mouseMoveEvent(QMouseEvent *event)
{
    if (!place_.dragging())
        return;
    if (!(event->buttons() & Qt::LeftButton)) {
        // The release went elsewhere (a grab by another client): end here.
        place_.drop();
        return;
    }
    place_.dragTo(event->globalPosition().toPoint() - dragOffset_);
}

void MascotWindow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        place_.drop();
}

// Someone else moved the window: the window manager at map time, its
// keyboard or Alt+drag moves, another program.
void MascotWindow::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    place_.follow();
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
    if (dialog && !x11::WindowHints::exists(*dialog))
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
    // Being the mascot's, the dialog shares its band: above every window
    // while the mascot is. For as long as a dialog is open the mascot steps
    // down into the band of ordinary windows, so that other windows can
    // cover the dialog as they can any other. Asked before the dialog maps,
    // so that it maps above the mascot in that band.
    if (alwaysOnTop())
        hints_.setAbove(false);
    dialog->winId(); // creates its window, still hidden
    dialog->windowHandle()->setTransientParent(windowHandle());
    if (!dialog->isVisible())
        dialog->show();
    // Asked for explicitly: some window managers (icewm) focus a new window
    // of an owner only while that owner is active, which the mascot never is.
    dialog->activateWindow();
    connect(dialog, &QObject::destroyed, this, &MascotWindow::giveFocusBack);
}

// The last dialog closed: the mascot goes back above every window, and the
// keyboard to the window that had it before the menu opened. Window
// managers that give the focus to none, to the root or to the mascot are
// asked once they have had their turn.
void MascotWindow::giveFocusBack()
{
    // Looked at once the dialog is wholly gone: a widget tells of its end
    // while pointers to it still hold.
    QTimer::singleShot(200, this, [this] {
        if (rabbitDialog_ || aboutDialog_ || ending_)
            return;
        if (alwaysOnTop())
            setTopmost(true);
        hints_.giveFocusBack(focusBeforeMenu_);
    });
}

void MascotWindow::bringToFront()
{
    place_.rescueIfLost();
    const bool above = alwaysOnTop();
    if (!above)
        setTopmost(true);
    raise();
    // The band of always-on-top windows is above every window but a focused
    // full-screen one, which only the window with the keyboard gets above.
    // Then, and only then, the mascot takes the keyboard for its moment in
    // front, and hands it back when the moment ends (at once would put the
    // full-screen window in front again). Otherwise the keys stay where they
    // are.
    const std::uint32_t focus = hints_.focusedWindow();
    const bool takeKeys = hints_.fullScreen(focus) && hints_.bringForward();
    QTimer::singleShot(3000, this, [this, above, takeKeys, focus] {
        if (takeKeys) {
            hints_.takeNoFocus();
            hints_.giveFocusBack(focus);
        }
        if (!above && !alwaysOnTop())
            setTopmost(false);
        // KWin answers a raise by a window that is not active with the
        // attention mark as well; the mascot wants none.
        hints_.dropAttentionMark();
    });
}

void MascotWindow::settle()
{
    if (settled_)
        return;
    // Where the window shows now, off the place asked, is where the window
    // manager puts it when it takes it in, and will again at the next start.
    place_.learnMapOffset();
    settled_ = true;
    // A window manager that put us on one workspace only (KWin reads neither
    // the sticky state nor the number at map) is asked.
    hints_.askForEveryDesktop();
    hints_.dropAttentionMark();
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
