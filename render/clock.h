#pragma once
// The seven-segment HH:MM display under the rabbit, and the local time it
// shows.
#include <chrono>
#include <ctime>
#include <string>

#include <QImage>

namespace marumi::clock {

// Hours and minutes as four digits, 24-hour: "0905", "2359".
std::string timeText(int hour, int minute);

// The local minute at a moment, and how long until the next one begins.
struct LocalMinute {
    int hour = 0;
    int minute = 0;
    std::chrono::nanoseconds untilNext{0};
};

// For the moment `seconds` + `nanos` after the epoch, in the time zone
// as last loaded (see reloadTimeZone). Local minutes need not begin on UTC's:
// a zone may be offset by seconds.
LocalMinute localMinuteAt(std::time_t seconds, long nanos);

// The same for now, by the system clock.
LocalMinute localMinuteNow();

// Loads the time zone afresh: the zone file may have been replaced, or TZ
// may name a file whose content changed. The C library rereads a zone only
// when TZ changes or the system's default zone file does; this makes it
// reread either way.
void reloadTimeZone();

// Copies the four digit glyphs and the colon for `text` into the window's
// image at the display box positions. Returns true when a pixel changed.
bool drawTime(QImage &target, const std::string &text);

} // namespace marumi::clock
