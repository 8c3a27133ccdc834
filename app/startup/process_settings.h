// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
#pragma once
// Settings for this process only, made in main() before Qt starts. In a
// header of their own so the benchmark's ticking window can make the same.
#include <QGuiApplication>

namespace marumi {

// Whole device pixel ratios only: pixel art scaled by 1.5 would blur. The
// rest of the screen's resolution shows up as logical DPI instead. Rounded
// down, so that the logical DPI never falls below 96: Qt's widgets size
// themselves with margins scaled by it but draw with some fixed in pixels,
// and at 144 dpi rounded up to a ratio of 2 (72 dpi logical) the menu came
// out too narrow for its widest caption. So the mascot is 80 pixels from
// 96 up to 191 dpi, and is doubled from 192 on.
inline void chooseScreenScaling()
{
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::Floor);
}

// Keeps out what a mascot that only shows pictures never uses.
inline void leaveOutUnusedServices()
{
    // With no session bus configured, Qt's accessibility bridge would have
    // libdbus try to launch one: a fork and exec at every start, and a bus
    // left running if the launcher exists. With a bus, Qt uses it as usual.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    // Nothing here takes typed text, so no input method plugin is loaded.
    qputenv("QT_IM_MODULE", "none");
    // Shared-memory images save nothing on an 80 x 80 window and cost a
    // round trip before each paint, while Qt waits for the server to be done
    // with the shared segment.
    qputenv("QT_XCB_NO_MITSHM", "1");
    // Qt's own event dispatcher instead of a GLib main loop, which is only
    // there to share a loop with GTK code; it costs less per timer tick.
    qputenv("QT_NO_GLIB", "1");
}

} // namespace marumi
