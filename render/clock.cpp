// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
#include "render/clock.h"

#include "render/atlas.h"
#include "render/layout.h"

namespace marumi::clock {

std::string timeText(int hour, int minute)
{
    std::string text(4, '0');
    auto two = [&](int value, std::size_t at) {
        // Keeps the last two decimal digits and wraps negatives: 125 gives 25, and -1 gives 99.
        value = (value % 100 + 100) % 100;
        text[at] = char('0' + value / 10);
        text[at + 1] = char('0' + value % 10);
    };
    two(hour, 0);
    two(minute, 2);
    return text;
}

bool drawTime(QImage &target, const std::string &text)
{
    bool changed = false;
    // A position past the end of the text or holding a non-digit keeps whatever the picture
    // already shows there.
    auto digit = [&](std::size_t i) {
        if (i < text.size() && text[i] >= '0' && text[i] <= '9')
            changed |= atlas::copyTo(target, layout::kDigitX[i], layout::kGlyphY,
                                     atlas::digitGlyph(text[i] - '0'));
    };
    digit(0);
    digit(1);
    // The colon is copied on every call, but copyTo reports false when its pixels already match,
    // so it adds no change.
    changed |= atlas::copyTo(target, layout::kColonX, layout::kGlyphY, atlas::kColon);
    digit(2);
    digit(3);
    return changed;
}

} // namespace marumi::clock
