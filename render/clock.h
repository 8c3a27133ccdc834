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

// localMinuteAt that remembers the minute it last worked out, and answers
// for the moments within it without the zone's rules: those are needed once
// a minute, not at every pass. A moment outside that minute (the next one,
// or a clock set to another time) is worked out afresh. forget() once the
// zone changed.
class MinuteCache {
public:
    LocalMinute at(std::time_t seconds, long nanos);
    void forget() { to_ = from_; }

private:
    std::time_t from_ = 0, to_ = 0; // the seconds of the minute remembered: [from_, to_)
    int hour_ = 0;
    int minute_ = 0;
};

// The local minute now, by the system clock. From the main thread only.
LocalMinute localMinuteNow();

// Loads the time zone afresh: the zone file may have been replaced, or TZ
// may name a file whose content changed. The C library rereads a zone only
// when TZ changes or the system's default zone file does; this makes it
// reread either way, and localMinuteNow works the minute out anew.
void reloadTimeZone();

// Copies the four digit glyphs and the colon for `text` into the window's
// image at the display box positions. Returns true when a pixel changed.
bool drawTime(QImage &target, const std::string &text);

} // namespace marumi::clock
