#pragma once
// The seven-segment HH:MM display under the rabbit.
#include <ctime>
#include <string>

#include <QImage>

namespace marumi::clock {

// Hours and minutes as four digits, 24-hour: "0905", "2359".
std::string timeText(int hour, int minute);

// The local time at `now`, as timeText gives it, worked out once per local
// minute (and again whenever `now` leaves that minute).
class LocalTimeText {
public:
    std::string at(std::time_t now);

private:
    std::time_t from_ = 1, until_ = 0; // the minute last worked out: [from_, until_)
    std::string text_;
};

// The local time now, as timeText gives it.
std::string currentTimeText();

// Copies the four digit glyphs and the colon for `text` into the window's
// image at the display box positions. Returns true when a pixel changed.
bool drawTime(QImage &target, const std::string &text);

} // namespace marumi::clock
