#pragma once
// Rounding and number text forms shared by the whole program.
#include <cstdint>
#include <string>

namespace marumi {

// Nearest whole number, halves to the even neighbour (2.5 -> 2, 3.5 -> 4,
// -2.5 -> -2). Saturates at the int64 range; NaN gives 0.
std::int64_t roundHalfEven(double value);

// The same, narrowed with saturation to 32 or 16 bits.
std::int32_t roundHalfEven32(double value);
std::int16_t roundHalfEven16(double value);

// "Rounded down": the whole number not above the value (floor), saturating.
std::int64_t roundDown(double value);

// Text of a 16-bit integer: plain decimal, "-" only when negative ("3", "-7").
std::string formatInt16(std::int16_t value);

// Text of a single-precision real in the general form: up to seven
// significant digits, no leading blank, no trailing zeros, a fraction only
// when there is one ("15360", "-150", "7080.5"); exponent form ("1E+08",
// "1.5E-05") where seven digits cannot show the value plainly.
std::string formatSingle(float value);

// Twips per screen pixel for a logical DPI (1440 twips make an inch):
// 15 at 96 dpi, 12 at 120. Not rounded: callers round as they need.
inline double twipsPerPixel(double logicalDpi)
{
    return logicalDpi > 0 ? 1440.0 / logicalDpi : 15.0;
}

} // namespace marumi
