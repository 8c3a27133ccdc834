// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
#include "app/window/window_place.h"

#include <cstdlib>

#include "settings/numbers.h"

namespace marumi {

WindowPlace::WindowPlace(const settings::Settings &settings, Desktop desktop)
    : settings_(settings), desktop_(std::move(desktop))
{
}

void WindowPlace::measure()
{
    twipsX_ = roundHalfEven16(twipsPerPixelX());
    twipsY_ = roundHalfEven16(twipsPerPixelY());
    side_ = marumi::sidePixels(sideTwips(twipsX_, twipsY_), twipsPerPixelX(), twipsPerPixelY());
}

// The place at start, from the stored one and the screen's width. With no
// monitor active there is no screen to measure: nothing is written and
// nothing placed until one comes (see rescueIfLost).
void WindowPlace::placeAtStart()
{
    const std::vector<QRect> monitors = desktop_.monitors();
    waitingForMonitor_ = !anyMonitorActive(monitors);
    if (waitingForMonitor_)
        return;
    const double tx = twipsPerPixelX();
    const double ty = twipsPerPixelY();
    const QSizeF side = sideTwips(twipsX_, twipsY_);
    const QRect screen = monitors.front();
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

void WindowPlace::setPlace(TwipsPlace place)
{
    place_ = place;
    placed_ = pixelPlace(place, twipsPerPixelX(), twipsPerPixelY());
    desktop_.move(placed_);
    asked_ = {QPointF(place.left, place.top), placed_};
    emit changed();
}

// The window is at whole pixel `at` now, where the program did not put it
// by setPlace: the place in twips follows.
void WindowPlace::takePlace(QPoint at)
{
    placed_ = at;
    place_ = placeOfPixel(at, twipsPerPixelX(), twipsPerPixelY());
    emit changed();
}

void WindowPlace::rescueIfLost()
{
    if (waitingForMonitor_) {
        placeAtStart();
        return;
    }
    const std::vector<QRect> monitors = desktop_.monitors();
    if (!anyMonitorActive(monitors))
        return; // nowhere to go until a monitor comes back
    if (!reachable(QRect(placed_, side_), monitors))
        setPlace(centredOn(monitors.front(), sideTwips(twipsX_, twipsY_), twipsPerPixelX(), twipsPerPixelY()));
}

void WindowPlace::startDrag()
{
    dragging_ = true;
    learningMapOffset_ = false; // what the user sees now is where the window manager put it
    dragPath_.clear();
}

void WindowPlace::dragTo(QPoint to)
{
    if (to == placed_)
        return;
    desktop_.move(to);
    takePlace(to);
    dragPath_.insert(to);
}

void WindowPlace::drop()
{
    if (!dragging_)
        return;
    dragging_ = false;
    if (waitingForMonitor_)
        return; // no screen to measure a place on
    // Written after every left press, moved or not, where the drop ended:
    // the window manager may have held the window elsewhere than the last
    // move asked (a gap between monitors), or may still move it.
    dropped_.start();
    const QPoint at = placed_;
    follow(); // stores a place the window manager changed
    if (placed_ == at)
        store();
}

void WindowPlace::store()
{
    const QPointF place = placeToStore(asked_, mapOffset_, placed_, twipsPerPixelX(), twipsPerPixelY());
    settings_.setPlace(float(place.x()), float(place.y()));
}

// Someone else moved the window: the window manager at map time, its
// keyboard or Alt+drag moves, another program. The place follows, so that
// the gaze looks from where the window is and a press writes that place.
// A place the program asked for itself keeps its exact twips.
void WindowPlace::follow()
{
    if (dragging_)
        return;
    const std::optional<QPoint> shown = desktop_.shownAt();
    if (!shown)
        return;
    const QPoint at = *shown;
    const bool dropping = dropped_.isValid() && endsTheDrop(dropped_.elapsed());
    // Late word of one of the drag's own moves (mutter passes them on
    // slowly) is no move by the window manager.
    if (at == placed_ || (dropping && dragPath_.contains(at)))
        return;
    takePlace(at);
    takeMapOffset();
    // A window manager that keeps windows on screen when a monitor goes may
    // leave no more than a sliver of us there.
    rescueIfLost();
    if (dropping)
        store();
}

void WindowPlace::learnMapOffset()
{
    // Only now: on the way, while it reparents the window into its
    // decoration, a window manager may report places that are none of these.
    learningMapOffset_ = true;
    follow();
    takeMapOffset();
}

// A window manager's offset at map is its decoration's doing: less than the
// window's own side. It may show the window on the way at places that are
// none of it (KWin, busy, at its decoration's first place, the screen's
// corner; i3 where asked before it floats it; fluxbox below a title bar it
// then takes away): the offset is the last the window manager gives before
// the first press, which comes once the user sees the window where it is.
// A place farther off than that is a move of another kind.
void WindowPlace::takeMapOffset()
{
    if (!learningMapOffset_)
        return;
    const QPoint offset = placed_ - asked_.pixels;
    if (std::abs(offset.x()) < side_.width() && std::abs(offset.y()) < side_.height())
        mapOffset_ = offset;
}

} // namespace marumi
