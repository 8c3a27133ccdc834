#include "render/clock.h"

#include <cstdio>
#include <ctime>

#include "render/atlas.h"

namespace marumi::clock {

namespace {
// Where each character of the time text goes, in window pixels.
constexpr int kDigitX[4] = {20, 29, 42, 51};
constexpr int kColonX = 38;
constexpr int kGlyphY = 50;
} // namespace

std::string timeText(int hour, int minute)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02d%02d", hour % 100, minute % 100);
    return text;
}

std::string currentTimeText()
{
    // Checking for a new time zone means a look at /etc/localtime; doing it
    // at each new minute rather than at every tick is soon enough.
    static std::time_t zoneCheckedMinute = -1;
    const std::time_t now = std::time(nullptr);
    if (now / 60 != zoneCheckedMinute) {
        tzset();
        zoneCheckedMinute = now / 60;
    }
    std::tm local{};
    if (!localtime_r(&now, &local))
        return "0000";
    return timeText(local.tm_hour, local.tm_min);
}

bool drawTime(QImage &target, const std::string &text)
{
    bool changed = false;
    auto digit = [&](std::size_t i) {
        if (i < text.size() && text[i] >= '0' && text[i] <= '9')
            changed |= atlas::copyTo(target, kDigitX[i], kGlyphY, atlas::digitGlyph(text[i] - '0'));
    };
    digit(0);
    digit(1);
    changed |= atlas::copyTo(target, kColonX, kGlyphY, atlas::kColon);
    digit(2);
    digit(3);
    return changed;
}

} // namespace marumi::clock
