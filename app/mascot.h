#pragma once
// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
//
// The running mascot: its window, and the passes that draw it.
//
// A pass runs on a tick of the ticker's grid, when something could change
// the picture. It reads the pointer, takes the local minute, works out the
// frame of the tick (frame::frameAt) and has the window draw it. Then it
// tells the ticker when the next pass is due: the frame's next blink change
// or minute, and when the pointer watch must look again. Everything else
// that changes the picture (the pointer moving after a rest, the window
// moved, a new rabbit, a clock step or a new time zone) asks for a pass at
// the next tick.
#include <QByteArray>
#include <QObject>

#include "app/window/mascot_window.h"
#include "app/ticker.h"

namespace marumi {

class ClockWatch;
class PointerWatch;
class WindowWatch;

class Mascot : public QObject {
    Q_OBJECT
public:
    // `display`: the X display Qt shows the window on (empty: $DISPLAY);
    // the pointer and the window are watched there.
    Mascot(const settings::Settings &settings, const QByteArray &display = {});
    ~Mascot() override;

    // Loads the window, draws its first picture, shows it, and starts the
    // passes.
    void start();

    MascotWindow &window() { return window_; }
    const Ticker &ticker() const { return ticker_; }

    // The pass of grid tick `tick`, run now; what the ticker runs.
    Asks pass(std::int64_t tick);

private:
    void afterFirstPicture();

    QByteArray display_;
    MascotWindow window_;
    Ticker ticker_;
    PointerWatch *pointer_;
    ClockWatch *clock_;
    WindowWatch *windowWatch_ = nullptr;
    bool restStarted_ = false;
};

} // namespace marumi
