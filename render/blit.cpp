// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
#include "render/blit.h"

#include <algorithm>
#include <cstring>

namespace marumi {

namespace {
using Wide = __int128; // room for any sum or difference of two int64 values

// The offsets i in [0, n) with 0 <= s + i < srcLen and 0 <= d + i < dstLen.
bool clipSpan(std::int64_t n, std::int64_t s, std::int64_t srcLen,
              std::int64_t d, std::int64_t dstLen, std::int64_t &first, std::int64_t &count)
{
    // Each bound is worked in 128 bits, so differences such as srcLen - s cannot overflow for any
    // int64 inputs.
    Wide lo = 0, hi = n;
    lo = std::max<Wide>({lo, -Wide(s), -Wide(d)});
    // Example: n 10, s -3, srcLen 5, d 2, dstLen 8 gives lo = max(0, 3, -2) = 3 and hi = min(10,
    // 8, 6) = 6, so first 3 and count 3.
    hi = std::min<Wide>({hi, Wide(srcLen) - s, Wide(dstLen) - d});
    // A zero or negative n, or a span lying wholly outside either side, leaves hi at or below lo.
    if (hi <= lo)
        return false;
    first = static_cast<std::int64_t>(lo);
    count = static_cast<std::int64_t>(hi - lo);
    return true;
}
} // namespace

bool copyRect(PixelView dst, std::int64_t dx, std::int64_t dy,
              std::int64_t w, std::int64_t h,
              ConstPixelView src, std::int64_t sx, std::int64_t sy,
              ChangedRows *changed)
{
    if (changed)
        *changed = {};
    if (!dst.bits || !src.bits)
        return false;
    std::int64_t i0, ni, j0, nj;
    if (!clipSpan(w, sx, src.width, dx, dst.width, i0, ni)
        || !clipSpan(h, sy, src.height, dy, dst.height, j0, nj))
        return false;
    const std::size_t rowBytes = static_cast<std::size_t>(ni) * sizeof(std::uint32_t);
    std::int64_t first = -1, last = -1; // destination rows
    for (std::int64_t j = j0; j < j0 + nj; ++j) {
        const std::uint32_t *from = src.bits + (sy + j) * src.stride + (sx + i0);
        std::uint32_t *to = dst.bits + (dy + j) * dst.stride + (dx + i0);
        // Rows that already match are neither written nor counted, and memmove lets the two views
        // share pixels.
        if (std::memcmp(to, from, rowBytes) != 0) {
            std::memmove(to, from, rowBytes);
            if (first < 0)
                first = dy + j;
            last = dy + j;
        }
    }
    if (first < 0)
        return false;
    if (changed)
        *changed = {first, last - first + 1};
    return true;
}

} // namespace marumi
