#pragma once
// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
//
// The mascot's window: round, 80 x 80, above other windows, showing the
// dial, the clock and the rabbit. A left drag moves it, a right press opens
// its menu, whose items open the two dialogs.
//
// It shows the frames it is given (see app/mascot.h for when), drawn into a
// picture of its own; the changed part goes into Qt's backing store and out
// to the screen at once, and exposes show the store. Where it is and is
// remembered is WindowPlace's; what it asks of the X server, WindowHints'.
#include <cstdint>
#include <functional>

#include <QImage>
#include <QPointer>
#include <QWidget>

#include "app/window/window_hints.h"
#include "app/window/window_place.h"
#include "render/frame.h"
#include "settings/settings.h"

class QMenu;
class QAction;

namespace marumi {

class MascotWindow : public QWidget {
    Q_OBJECT
public:
    explicit MascotWindow(const settings::Settings &settings);

    // The start-up sequence up to the first picture: size, settings,
    // placement, shape, layering, the dial. The caller draws the first
    // frame, then shows the window.
    void load();

    // The place in twips, kept exactly as set.
    TwipsPlace place() const { return place_.place(); }
    // The whole pixel the window is at, as asked of the window system or found.
    QPoint placedAt() const { return place_.placedAt(); }
    void setPlace(TwipsPlace place) { place_.setPlace(place); }

    // Twips per pixel, whole, as the start-up took them.
    int twipsX() const { return place_.twipsX(); }
    int twipsY() const { return place_.twipsY(); }

    // The rabbit shown, 1..4 (a hand-edited file may hold others).
    std::int16_t rabbitKind() const { return rabbitKind_; }
    void setRabbitKind(int kind);

    // Draws `frame` into the picture and puts what changed on the screen.
    void draw(const frame::Frame &frame);

    // The picture the window shows, 80 x 80, and what it was drawn from.
    const QImage &image() const { return image_; }
    const frame::Frame &shownFrame() const { return shown_; }

    QMenu *contextMenu() const { return menu_; }
    bool alwaysOnTop() const;

    // Where the dialogs come from; the app wires these up.
    std::function<QWidget *()> makeRabbitDialog;
    std::function<QWidget *()> makeAboutDialog;

    // Menu commands.
    void toggleAlwaysOnTop();
    void openRabbitDialog();
    void openAboutDialog();
    // Ends the program: closes any dialog, writes nothing.
    void unload();
    // Another start asked to see the mascot: above every window for a
    // moment, and back on the primary monitor when out of reach.
    void bringToFront();

    // The first picture is on the screen: the window manager has taken the
    // window in. What it did not do for us at map time is asked of it now.
    void settle();

    // Asks the server where the window is, and follows when someone else
    // moved it (a window manager's decoration may move without telling us).
    void checkPlace() { place_.follow(); }

signals:
    // Something that changes what the rabbit shows: its place, its kind.
    void changed();
    // The window painted for the first time.
    void firstPainted();
    // unload() began: no more drawing.
    void unloading();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void putOnScreen(const QRect &area);
    void setTopmost(bool topmost);
    void openOnce(QPointer<QWidget> &dialog, const std::function<QWidget *()> &make);
    void giveFocusBack();

    const settings::Settings &settings_;
    x11::WindowHints hints_{*this};
    WindowPlace place_;
    QImage image_;
    frame::Frame shown_;
    bool drawn_ = false; // shown_ is in the picture
    std::int16_t rabbitKind_ = 1;
    QMenu *menu_ = nullptr;
    QAction *topmostItem_ = nullptr;
    QPointer<QWidget> rabbitDialog_;
    QPointer<QWidget> aboutDialog_;
    std::uint32_t focusBeforeMenu_ = 0; // the user's window with the keyboard, 0: none
    QPoint dragOffset_;
    bool ending_ = false;
    bool painted_ = false;
    bool settled_ = false; // settle() has run
};

} // namespace marumi
