#pragma once
// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
//
// The pointer feeds an X server offers, each on connections of its own.
//
// Records: where the server keeps records of pointer motion (RECORD: Xorg,
// Xwayland and Xvfb have it), it sends one of every motion, whatever moved
// the pointer, a device or another program's warp, and we never ask. Only
// pointer motion is selected: no keys, no buttons, no other client's
// requests. The server holds records back until it has a reply for some
// client, so on a display where nothing else talks they would come in
// batches, seconds late. So the feed also hears device motion (XInput 2 raw
// motion), which wakes the program at rest, and where the records of that
// motion did not come with it, asks the server for a reply: the records
// come with it (see HeldRecords). While the pointer is in motion the passes
// look at every tick, and the device reports are turned off.
//
// Reports: device motion alone (XInput 2 raw motion), and a question where
// the pointer is at each take. A program's warp is no device motion, so a
// take is due every few ticks as well; without XInput 2, every other tick.
#include <memory>

#include <QByteArray>

namespace marumi {
class PointerFeed;
}

namespace marumi::x11 {

// Null where the server keeps no records, or refuses them to us.
std::unique_ptr<PointerFeed> makeRecordFeed(const QByteArray &display);
// Null where the display cannot be opened.
std::unique_ptr<PointerFeed> makeReportFeed(const QByteArray &display);

} // namespace marumi::x11
