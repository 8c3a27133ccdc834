#pragma once
// The seven-segment HH:MM display under the rabbit.
#include <string>

#include <QImage>
#include <QTime>

namespace marumi::clock {

// Local time as four digits, 24-hour: "0905", "2359".
std::string timeText(const QTime &time);

// Copies the four digit glyphs and the colon for `text` into the window's
// image at the display box positions. Returns true when a pixel changed.
bool drawTime(QImage &target, const std::string &text);

} // namespace marumi::clock
