#pragma once
// The mascot: a round 80 x 80 window that shows the dial, the clock and the
// rabbit, follows left-drags and opens its menu on a right press.
//
// What it shows is frame::frameAt of the tick, drawn into a picture of its
// own that paint events copy to the screen. PassDriver decides when a tick
// draws: only when the picture could change.
#include <cstdint>
#include <functional>

#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include "app/pass_driver.h"
#include "app/placement.h"
#include "app/pixel_output.h"
#include "render/frame.h"
#include "settings/settings.h"

class QMenu;
class QAction;

namespace marumi {

class ClockWatch;
class PointerSource;

class MascotWindow : public QWidget {
    Q_OBJECT
public:
    // `display`: the X display Qt shows the window on (empty: $DISPLAY);
    // the pointer is watched there.
    MascotWindow(const settings::Settings &settings, const QByteArray &display = {});
    ~MascotWindow() override;

    // The start-up sequence: size, settings, placement, shape, layering,
    // the first picture, show; then the passes begin.
    void load();

    // Window position in twips, kept exactly as set (the gaze reference
    // point is worked out from these, not from the whole-pixel position).
    float left() const { return left_; }
    float top() const { return top_; }
    void setPosition(float leftTwips, float topTwips);

    int twipsX() const { return twipsX_; }
    int twipsY() const { return twipsY_; }

    // The rabbit shown, 1..4 (a hand-edited file may hold others). A new
    // one shows at the next tick.
    std::int16_t rabbitKind() const { return rabbitKind_; }
    void setRabbitKind(int kind);

    // The picture the window shows, 80 x 80, and what it was drawn from.
    const QImage &image() const { return image_; }
    const frame::Frame &shownFrame() const { return shown_; }
    const PassDriver &passes() const { return passes_; }

    QMenu *contextMenu() const { return menu_; }
    bool alwaysOnTop() const;

    // Where the dialogs come from; the app wires these up.
    std::function<QWidget *()> makeRabbitDialog;
    std::function<QWidget *()> makeAboutDialog;

    // Draws the picture of grid tick `tick` now and says what it leaves
    // waiting: what the passes run.
    PassWants drawTick(std::int64_t tick);

    // Menu commands.
    void toggleAlwaysOnTop();
    void openRabbitDialog();
    void openAboutDialog();
    // Ends the program: closes any dialog, writes nothing.
    void unload();
    // Another start asked to see the mascot: above every window for a
    // moment, and back on the primary monitor when out of reach.
    void bringToFront();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QSizeF sideTwips() const;
    void takePlace(QPoint at);
    void placeAtStart();
    void centreOnPrimaryMonitor();
    void rescueIfLost();
    void checkPlace();
    void afterFirstPicture();
    void refresh(const QRect &area);
    bool copyIntoStore(const QRect &area);
    bool bringStoreUpToDate(const QRect &area);
    void endDrag();
    void storePlace();
    void setTopmost(bool topmost);
    void openOnce(QPointer<QWidget> &dialog, const std::function<QWidget *()> &make);
    void keepAbove(QWidget *dialog);
    void giveFocusBack();
    double twipsPerPixelX() const;
    double twipsPerPixelY() const;

    const settings::Settings &settings_;
    QImage image_;
    frame::Frame shown_;
    float left_ = 0;
    float top_ = 0;
    QPoint placed_; // the whole-pixel place last asked of the window system
    AskedPlace asked_; // the place last asked for by the program itself
    QPoint mapOffset_; // where the window manager put the window at map, off the place asked
    QElapsedTimer released_; // since the last drop
    QSet<QPoint> dragPath_; // the places the last drag asked for
    std::int16_t twipsX_ = 15; // twips per pixel, whole
    std::int16_t twipsY_ = 15;
    std::int16_t rabbitKind_ = 1;
    MotionTrack motion_; // whether the pointer moves from tick to tick
    QMenu *menu_ = nullptr;
    QAction *topmostItem_ = nullptr;
    QPointer<QWidget> rabbitDialog_;
    QPointer<QWidget> aboutDialog_;
    std::uint32_t focusBeforeMenu_ = 0; // the user's window with the keyboard, 0: none
    bool dragging_ = false;
    QPoint dragOffset_;
    bool ending_ = false;
    bool waitingForMonitor_ = false; // started with no monitor active: not placed yet
    bool restStarted_ = false; // afterFirstPicture() has run
    PointerSource *pointer_ = nullptr;
    ClockWatch *clockWatch_ = nullptr;
    PassDriver passes_;
    x11::PixelOutput pixels_; // changed pixels to the screen, where it can
    QRect storeBehind_; // put into the window by pixels_, not yet into Qt's backing store
};

} // namespace marumi
