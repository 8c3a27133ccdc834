// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
#pragma once
// Rounding and number text forms shared by the whole program.
#include <cstdint>
#include <string>

namespace marumi {

// Nearest whole number, halves to the even neighbour (2.5 -> 2, 3.5 -> 4,
// -2.5 -> -2). Saturates at the int64 range; NaN gives 0. Does not depend on
// the floating-point rounding mode in force.
std::int64_t roundHalfEven(double value);

// The same, narrowed with saturation to 32 or 16 bits.
std::int32_t roundHalfEven32(double value);
std::int16_t roundHalfEven16(double value);

// "Rounded down": the whole number not above the value (floor), saturating;
// NaN gives 0.
std::int64_t roundDown(double value);

// Text of a 16-bit integer: plain decimal, "-" only when negative ("3", "-7").
std::string formatInt16(std::int16_t value);

// Text of a single-precision real in the general form: up to seven
// significant digits, no leading blank, no trailing zeros, a fraction only
// when there is one ("15360", "-150", "7080.5"). The exponent form ("1E+08",
// "1.234568E+07", "1.5E-05": mantissa without trailing zeros, exponent sign
// always, at least two exponent digits) is used when the decimal exponent of
// the value rounded to seven digits is 7 or more, or below -4 -- the choice
// printf's %.7G makes. Negative zero prints "0"; infinities and NaN, which no
// window position can be, print "0" so the file always reads back a number.
// Independent of the C locale (the decimal separator is always '.').
std::string formatSingle(float value);

// Twips per screen pixel for a logical DPI (1440 twips make an inch):
// 15 at 96 dpi, 12 at 120. Not rounded: callers round as they need.
inline double twipsPerPixel(double logicalDpi)
{
    return logicalDpi > 0 ? 1440.0 / logicalDpi : 15.0;
}

} // namespace marumi
