#include "render/clock.h"

#include "render/atlas.h"

namespace marumi::clock {

namespace {
// Where each character of the time text goes, in window pixels.
constexpr int kDigitX[4] = {20, 29, 42, 51};
constexpr int kColonX = 38;
constexpr int kGlyphY = 50;
} // namespace

std::string timeText(const QTime &time)
{
    return time.toString(QStringLiteral("HHmm")).toStdString();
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
