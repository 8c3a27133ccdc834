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

LocalMinute localMinuteAt(std::time_t seconds, long nanos)
{
    std::tm local{};
    if (!localtime_r(&seconds, &local))
        return {0, 0, std::chrono::minutes(1)};
    // A leap second reads as second 60: the next minute is a moment away.
    const int intoMinute = std::min(local.tm_sec, 59);
    return {local.tm_hour, local.tm_min,
            std::chrono::seconds(60 - intoMinute) - std::chrono::nanoseconds(nanos)};
}

LocalMinute localMinuteNow()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return localMinuteAt(now.tv_sec, now.tv_nsec);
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
