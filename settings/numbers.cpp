// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
#include "settings/numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace marumi {

namespace {

// Whole-valued double to int64, clamping; the caller has already removed NaN.
// 2^63 is the first double past the int64 range; -2^63 itself fits.
std::int64_t saturate64(double whole)
{
    if (whole >= 0x1p63)
        return std::numeric_limits<std::int64_t>::max();
    if (whole <= -0x1p63)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(whole);
}

template <typename Int>
Int narrow(std::int64_t value)
{
    return static_cast<Int>(std::clamp<std::int64_t>(value, std::numeric_limits<Int>::min(),
                                                     std::numeric_limits<Int>::max()));
}

} // namespace

std::int64_t roundHalfEven(double value)
{
    if (std::isnan(value))
        return 0;
    // Work on the magnitude: a - floor(a) is exact for a >= 0, so the halfway
    // test below sees the true fraction (floor(x + 0.5) does not: it turns
    // 0.49999999999999994 into 1 and 2^52 + 1 into 2^52 + 2).
    const double magnitude = std::fabs(value);
    double whole = std::floor(magnitude);
    const double fraction = magnitude - whole;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0.0))
        whole += 1.0;
    return saturate64(std::signbit(value) ? -whole : whole);
}

std::int32_t roundHalfEven32(double value)
{
    return narrow<std::int32_t>(roundHalfEven(value));
}

std::int16_t roundHalfEven16(double value)
{
    return narrow<std::int16_t>(roundHalfEven(value));
}

std::int64_t roundDown(double value)
{
    if (std::isnan(value))
        return 0;
    return saturate64(std::floor(value));
}


std::string formatInt16(std::int16_t value)
{
    char buf[8];
    const auto result = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, result.ptr);
}

std::string formatSingle(float value)
{
    // to_chars rather than printf: Qt sets the C locale from the environment,
    // and a German or French locale would make printf write "7080,5", which
    // reads back as 7080 here but is not the form the file is meant to hold.
    if (!std::isfinite(value) || value == 0.0f)
        return "0";
    char buf[32];
    const auto result = std::to_chars(buf, buf + sizeof buf, static_cast<double>(value),
                                      std::chars_format::general, 7);
    std::string text(buf, result.ptr);
    std::replace(text.begin(), text.end(), 'e', 'E');
    return text;
}

} // namespace marumi
