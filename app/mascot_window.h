#pragma once
// The mascot: a round 80 x 80 window that shows the dial, the clock and the
// rabbit, follows left-drags and opens its menu on a right press.
#include <atomic>
#include <mutex>
#include <string>

#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "app/module.h"
#include "app/ticker.h"
#include "settings/settings.h"

class QMenu;
class QAction;

namespace marumi {

class MascotWindow : public QWidget {
    Q_OBJECT
public:
    MascotWindow(Module1 &module, const settings::Settings &settings);

    // The start-up sequence: size, settings, placement, shape, layering,
    // first frames, show.
    void load();

    // Window position in twips, kept exactly as set (the gaze reference
    // point is worked out from these, not from the whole-pixel position).
    float left() const { return left_; }
    float top() const { return top_; }
    void setPosition(float leftTwips, float topTwips);

    // The picture the window shows, 80 x 80 at its own pixel scale.
    const QImage &image() const { return image_; }

    QMenu *contextMenu() const { return umenu_; }
    bool alwaysOnTop() const;

    void DrawRabbit();
    void DrawClock();

    // Puts `area` of the picture on the screen at once.
    void refresh(const QRect &area);

    // Menu commands, by item index.
    void menuClicked(int index);

    // Ends the program: closes any dialog, writes nothing.
    void unload();

    // Where the dialogs come from; the app wires these up.
    std::function<QWidget *()> makeRabbitDialog;
    std::function<QWidget *()> makeAboutDialog;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool copyIntoStore(const QRect &area);
    bool rabbitPass(QPoint pointer);
    bool clockPass(const std::string &timeText);
    void startTicks();
    bool tickOffLoop();
    void ticksBackToLoop();
    bool clockTickDue();
    void endDrag();
    void onTimer1();
    void runDuePasses();
    void setTopmost(bool topmost);
    void openOnce(QPointer<QWidget> &dialog, const std::function<QWidget *()> &make);
    double twipsPerPixelX() const;
    double twipsPerPixelY() const;

    Module1 &module_;
    const settings::Settings &settings_;
    QImage image_;
    float left_ = 0;
    float top_ = 0;
    QPoint placed_; // the whole-pixel place last asked of the window system
    QTimer timer1_;
    QElapsedTimer ticks_;
    qint64 clockDue_ = 0; // when the next clock tick (Timer2) falls due, on ticks_
    bool clockPassDue_ = false;  // a clock tick waits for its drawing
    bool rabbitPassDue_ = false; // a rabbit tick waits for its drawing
    QMenu *umenu_ = nullptr;
    QAction *umenu1Topmost_ = nullptr;
    QPointer<QWidget> rabbitDialog_;
    QPointer<QWidget> aboutDialog_;
    bool dragging_ = false;
    QPoint dragOffset_;
    bool ending_ = false;

    // While the ticks run on a thread of their own (see startTicks), that
    // thread draws into image_ and reads the place; frame_ guards image_,
    // left_ and top_ against it.
    std::mutex frame_;
    std::atomic<bool> putAll_{false}; // the ticks put the whole picture again: the screen may show stale pixels
    qreal pointerRatio_ = 1.0;        // the screen's pixel ratio, for that thread
    Ticker ticker_;            // last: stopped before anything it uses goes
};

} // namespace marumi
