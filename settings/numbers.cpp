#include "settings/numbers.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace marumi {

// Provisional implementation; replaced by the full one with its tests.
std::int64_t roundHalfEven(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 9.2e18)
        return std::numeric_limits<std::int64_t>::max();
    if (value <= -9.2e18)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(std::nearbyint(value));
}

std::int32_t roundHalfEven32(double value)
{
    auto v = roundHalfEven(value);
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<std::int32_t>(v);
}

std::int16_t roundHalfEven16(double value)
{
    auto v = roundHalfEven(value);
    if (v > INT16_MAX) return INT16_MAX;
    if (v < INT16_MIN) return INT16_MIN;
    return static_cast<std::int16_t>(v);
}

std::int64_t roundDown(double value)
{
    return roundHalfEven(std::floor(value));
}

std::string formatInt16(std::int16_t value)
{
    return std::to_string(value);
}

std::string formatSingle(float value)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.7G", static_cast<double>(value));
    return buf;
}

} // namespace marumi
