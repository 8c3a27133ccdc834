#include "render/clock.h"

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

std::string LocalTimeText::at(std::time_t now)
{
    // Within the local minute last worked out the text stays the same; a
    // clock set back or forward leaves that minute and is worked out anew.
    if (now >= from_ && now < until_)
        return text_;
    // Checking for a new time zone means a look at /etc/localtime; once per
    // minute is soon enough.
    tzset();
    std::tm local{};
    if (!localtime_r(&now, &local)) {
        from_ = 1;
        until_ = 0;
        return "0000";
    }
    text_ = timeText(local.tm_hour, local.tm_min);
    from_ = now - local.tm_sec;
    until_ = from_ + 60;
    return text_;
}

std::string currentTimeText()
{
    static LocalTimeText cache;
    return cache.at(std::time(nullptr));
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
