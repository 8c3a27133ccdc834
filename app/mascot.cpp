// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
#include "app/mascot.h"

#include <cstdio>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <QApplication>
#include <QLoggingCategory>
#include <QTimer>

#include "app/clock_watch.h"
#include "app/pointer/compositor_feeds.h"
#include "app/pointer/pointer_watch.h"
#include "app/window/window_hints.h"
#include "app/window/window_watch.h"
#include "app/pointer/x11_pointer_feeds.h"
#include "render/atlas.h"
#include "render/gaze.h"

namespace marumi {

Mascot::Mascot(const settings::Settings &settings, const QByteArray &display)
    : display_(display), window_(settings), pointer_(new PointerWatch(this)), clock_(new ClockWatch(this))
{
    connect(pointer_, &PointerWatch::movedAfterRest, &ticker_, &Ticker::requestPass);
    connect(clock_, &ClockWatch::clockStepped, &ticker_, &Ticker::requestPass);
    connect(clock_, &ClockWatch::zoneChanged, &ticker_, &Ticker::requestPass);
    connect(&window_, &MascotWindow::changed, &ticker_, &Ticker::requestPass);
    connect(&window_, &MascotWindow::unloading, &ticker_, &Ticker::stop);
    connect(&window_, &MascotWindow::firstPainted, this, &Mascot::afterFirstPicture, Qt::QueuedConnection);
}

Mascot::~Mascot()
{
    ticker_.stop();
}

void Mascot::start()
{
    window_.load();
    const Asks asks = pass(0);
    window_.show();
    // A window covered by another when it maps is not exposed, and not
    // painted: the rest starts a moment later all the same.
    QTimer::singleShot(1000, this, &Mascot::afterFirstPicture);
    ticker_.start([this](std::int64_t tick) { return pass(tick); }, asks);
}

Asks Mascot::pass(std::int64_t tick)
{
    const PointerWatch::Reading pointer = pointer_->read(tick);
    const LocalMinute now = localMinuteNow();
    frame::Inputs in;
    in.tick = tick;
    in.leftTwips = window_.place().left;
    in.topTwips = window_.place().top;
    in.twipsX = window_.twipsX();
    in.twipsY = window_.twipsY();
    // A compositor's pointer, from where it sees the window.
    const QPoint at = pointer.frame
        ? seenFromWindow(pointer.position, *pointer.frame, {window_.placedAt(), window_.size()})
        : pointer.position;
    in.pointer = {at.x(), at.y()};
    in.rabbitKind = window_.rabbitKind();
    in.hour = now.hour;
    in.minute = now.minute;
    window_.draw(frame::frameAt(in));

    Asks asks;
    asks.frame = std::min(gaze::nextBlinkChange(tick), ticker_.tickIn(now.untilNext));
    asks.pointer = pointer_->lookAgainAt();
    return asks;
}

// What waits until the window first shows, so that its round trips do not
// delay the first picture: the program's icon, the pointer's feed, and the
// watch on the window.
void Mascot::afterFirstPicture()
{
    if (restStarted_)
        return;
    restStarted_ = true;
    window_.settle();
    QApplication::setWindowIcon(atlas::programIcon());
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        const QByteArray display = display_;
        const quint64 windowId = window_.winId();
        pointer_->start({[windowId] { return compositor::makeFeed(windowId); },
                         [display] { return x11::makeRecordFeed(display); },
                         [display] { return x11::makeReportFeed(display); }});
        windowWatch_ = new WindowWatch(display_, this);
        connect(windowWatch_, &WindowWatch::parentMayHaveMoved, &window_, &MascotWindow::checkPlace);
        connect(windowWatch_, &WindowWatch::gone, this, [this] {
            // Destroyed by another program: ended as by the menu's exit.
            // Qt's requests about the window that is gone draw errors on the
            // way out; they are expected, and not shown.
            QLoggingCategory::setFilterRules(QStringLiteral("qt.qpa.xcb.warning=false"));
            window_.unload();
        });
        connect(windowWatch_, &WindowWatch::lost, this, [] {
            // The server gone: Qt ends the program and says so itself.
            if (!x11::answers(x11::qtConnection()))
                return;
            // Nothing would tell us of the window's end any more: a mascot
            // without a window would go on holding the one-copy lock.
            std::fprintf(stderr, "marumi2: lost the watch on its window; ending\n");
            QCoreApplication::exit(1);
        });
        windowWatch_->start(static_cast<xcb_window_t>(window_.winId()));
    }
    ticker_.requestPass();
#ifdef __GLIBC__
    // Starting leaves freed blocks all over the heap (the plugin lists, the
    // icon's decoding); give their pages back, as the mascot then runs for days.
    malloc_trim(0);
#endif
}

} // namespace marumi
