// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
#pragma once
// The seven-segment HH:MM display under the rabbit: the digits for an hour
// and a minute. Where the local time comes from is the program's business
// (app/clock_watch.h).
#include <string>

#include <QImage>

namespace marumi::clock {

// Hours and minutes as four digits, 24-hour: "0905", "2359".
std::string timeText(int hour, int minute);

// Copies the four digit glyphs and the colon for `text` into the window's
// image at the display box positions. Returns true when a pixel changed.
bool drawTime(QImage &target, const std::string &text);

} // namespace marumi::clock
