#include "render/clock.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>

#include "render/atlas.h"
#include "render/layout.h"

namespace marumi::clock {

std::string timeText(int hour, int minute)
{
    std::string text(4, '0');
    auto two = [&](int value, std::size_t at) {
        value = (value % 100 + 100) % 100;
        text[at] = char('0' + value / 10);
        text[at + 1] = char('0' + value % 10);
    };
    two(hour, 0);
    two(minute, 2);
    return text;
}

namespace {
// The minute of the local time `local`, `nanos` into its second.
LocalMinute minuteOf(const std::tm &local, long nanos)
{
    // A leap second reads as second 60: the next minute is a moment away.
    const int intoMinute = std::min(local.tm_sec, 59);
    return {local.tm_hour, local.tm_min,
            std::chrono::seconds(60 - intoMinute) - std::chrono::nanoseconds(nanos)};
}
} // namespace

LocalMinute localMinuteAt(std::time_t seconds, long nanos)
{
    std::tm local{};
    if (!localtime_r(&seconds, &local))
        return {0, 0, std::chrono::minutes(1)};
    return minuteOf(local, nanos);
}

LocalMinute MinuteCache::at(std::time_t seconds, long nanos)
{
    if (seconds >= from_ && seconds < to_)
        return {hour_, minute_, std::chrono::seconds(to_ - seconds) - std::chrono::nanoseconds(nanos)};
    std::tm local{}, first{}, last{};
    if (!localtime_r(&seconds, &local) || local.tm_sec > 59)
        return localMinuteAt(seconds, nanos); // no local time, or a leap second: not a minute of 60 seconds
    const LocalMinute minute = minuteOf(local, nanos);
    const std::time_t from = seconds - local.tm_sec;
    const std::time_t to = from + 60;
    // Remembered only where both ends of the minute read as this minute: a
    // change of the zone's offset within it would show at its end.
    const std::time_t end = to - 1;
    if (localtime_r(&from, &first) && localtime_r(&end, &last) && first.tm_sec == 0 && last.tm_sec == 59
        && first.tm_hour == minute.hour && first.tm_min == minute.minute && last.tm_hour == minute.hour
        && last.tm_min == minute.minute) {
        from_ = from;
        to_ = to;
        hour_ = minute.hour;
        minute_ = minute.minute;
    }
    return minute;
}

namespace {
MinuteCache nowCache;
} // namespace

LocalMinute localMinuteNow()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return nowCache.at(now.tv_sec, now.tv_nsec);
}

void reloadTimeZone()
{
    const char *zone = std::getenv("TZ");
    if (zone) {
        // The same TZ again would be taken as no change at all.
        const std::string named = zone;
        setenv("TZ", "UTC0", 1);
        tzset();
        setenv("TZ", named.c_str(), 1);
    }
    tzset();
    nowCache.forget();
}

bool drawTime(QImage &target, const std::string &text)
{
    bool changed = false;
    auto digit = [&](std::size_t i) {
        if (i < text.size() && text[i] >= '0' && text[i] <= '9')
            changed |= atlas::copyTo(target, layout::kDigitX[i], layout::kGlyphY,
                                     atlas::digitGlyph(text[i] - '0'));
    };
    digit(0);
    digit(1);
    changed |= atlas::copyTo(target, layout::kColonX, layout::kGlyphY, atlas::kColon);
    digit(2);
    digit(3);
    return changed;
}

} // namespace marumi::clock
