#pragma once
// The seven-segment HH:MM display under the rabbit.
#include <string>

#include <QImage>

namespace marumi::clock {

// Hours and minutes as four digits, 24-hour: "0905", "2359".
std::string timeText(int hour, int minute);

// The local time now, as timeText gives it.
std::string currentTimeText();

// Copies the four digit glyphs and the colon for `text` into the window's
// image at the display box positions. Returns true when a pixel changed.
bool drawTime(QImage &target, const std::string &text);

} // namespace marumi::clock
