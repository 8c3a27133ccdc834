#pragma once
// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
//
// Where the mascot window is, and where it is remembered: its place at
// start, the drag and the drop, moves by the window manager or another
// program, and the rescue when the monitor it was on goes. It reaches the
// window and the desktop only through the functions it is given, so tests
// hand it monitors and a window manager of their own.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <QElapsedTimer>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSet>
#include <QSize>

#include "app/window/placement.h"
#include "settings/settings.h"

namespace marumi {

class WindowPlace : public QObject {
    Q_OBJECT
public:
    // What the place needs of the desktop and of the window.
    struct Desktop {
        // The monitors' rectangles, the primary one first.
        std::function<std::vector<QRect>()> monitors;
        // Twips per pixel across and down, from the primary monitor's dpi.
        std::function<QPointF()> twipsPerPixel;
        // Asks the window system for the window at this whole pixel.
        std::function<void(QPoint)> move;
        // Where the window shows now, as the server has it; nothing where
        // it cannot say.
        std::function<std::optional<QPoint>()> shownAt;
    };

    WindowPlace(const settings::Settings &settings, Desktop desktop);

    // Twips per pixel as whole numbers, and the window's side in pixels,
    // fixed at start.
    void measure();
    int twipsX() const { return twipsX_; }
    int twipsY() const { return twipsY_; }
    QSize sidePixels() const { return side_; }

    // The place at start: the stored one, or the centre of a new screen.
    // With no monitor active, nothing is placed or written until one comes.
    void placeAtStart();

    // The place in twips, kept exactly as set.
    TwipsPlace place() const { return place_; }
    // The whole pixel the window is at, as asked of the window system or found.
    QPoint placedAt() const { return placed_; }
    void setPlace(TwipsPlace place);

    // A left press begins a drag; each motion takes the window to `to`; the
    // drop stores where the window ended.
    void startDrag();
    void dragTo(QPoint to);
    void drop();
    bool dragging() const { return dragging_; }

    // Asks where the window shows, and follows when someone else moved it.
    void follow();

    // The window is taken in and shown: where it shows, off the place asked,
    // is the window manager's own offset at map.
    void learnMapOffset();

    // Back on the primary monitor when no monitor shows enough of it.
    void rescueIfLost();

signals:
    // The place changed, by the program or by someone else.
    void changed();

private:
    void takePlace(QPoint at);
    void takeMapOffset();
    void store();
    double twipsPerPixelX() const { return desktop_.twipsPerPixel().x(); }
    double twipsPerPixelY() const { return desktop_.twipsPerPixel().y(); }

    const settings::Settings &settings_;
    Desktop desktop_;
    std::int16_t twipsX_ = 15;
    std::int16_t twipsY_ = 15;
    QSize side_{80, 80};
    TwipsPlace place_;
    QPoint placed_;         // the whole-pixel place last asked of the window system, or found
    AskedPlace asked_;      // the place last asked for by the program itself
    QPoint mapOffset_;      // where the window manager put the window at map, off the place asked
    QElapsedTimer dropped_; // since the last drop
    QSet<QPoint> dragPath_; // the places the last drag asked for
    bool dragging_ = false;
    bool learningMapOffset_ = false; // the window manager's offset at map is still to be seen
    bool waitingForMonitor_ = false; // started with no monitor active: not placed yet
};

} // namespace marumi
