// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
#include "dialogs/layout.h"

#include <algorithm>

#include "settings/numbers.h"

namespace marumi::dialog_layout {

std::int16_t wholeTwipsPerPixel(double logicalDpi)
{
    return roundHalfEven16(twipsPerPixel(logicalDpi));
}

int fontSize(std::int16_t ty)
{
    // The product is whole; only the division is done in real arithmetic.
    const std::int32_t product = std::int32_t(ty) * 9;
    return int(std::clamp<std::int64_t>(roundDown(product / 15.0), 1, 1000));
}

} // namespace marumi::dialog_layout
