// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
#pragma once
// The one rectangle copy every picture goes through: opaque, one to one,
// clipped on both sides. Pure C++ on 32-bit pixels so it is tested directly.
#include <cstdint>

namespace marumi {

struct PixelView {
    std::uint32_t *bits = nullptr;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int64_t stride = 0; // pixels from one row to the next
};

struct ConstPixelView {
    const std::uint32_t *bits = nullptr;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int64_t stride = 0;
};

// The destination rows a copy changed: [first, first + count).
struct ChangedRows {
    std::int64_t first = 0;
    std::int64_t count = 0;
};

// Copies the w x h rectangle at (sx, sy) of `src` to (dx, dy) of `dst`.
// Only pixels whose source lies inside `src` and whose destination lies
// inside `dst` are written; every other destination pixel keeps its value.
// Any coordinates are safe, however large or negative.
// Returns true when at least one destination pixel changed value, so callers
// can skip repainting a picture that is the same as before; `changed`, when
// given, says from which row to which (count 0 when none).
bool copyRect(PixelView dst, std::int64_t dx, std::int64_t dy,
              std::int64_t w, std::int64_t h,
              ConstPixelView src, std::int64_t sx, std::int64_t sy,
              ChangedRows *changed = nullptr);

} // namespace marumi
