// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
#pragma once
// The sprite atlas: one 256 x 464 picture that every drawing copies from,
// and the regions it is made of.
#include <cstdint>

#include <QIcon>
#include <QImage>

#include "render/blit.h"

namespace marumi::atlas {

inline constexpr int kWidth = 256;
inline constexpr int kHeight = 464;

struct Region {
    std::int64_t x, y, w, h;

    bool operator==(const Region &) const = default;
};

inline constexpr int kDirections = 8;
inline constexpr int kKinds = 4;
inline constexpr int kBlinkFrames = 3;
inline constexpr int kCellSize = 32;

// Face cell of rabbit kind k (1..4), gaze direction d (0..7), blink frame f
// (0..2). The kind comes from the settings file unchecked, so other kinds
// must give a region too (outside the face grid); taking int and computing
// in 64 bits means no argument can overflow.
constexpr Region faceCell(int kind, int direction, int frame)
{
    return {std::int64_t{32} * direction, std::int64_t{96} * (std::int64_t{kind} - 1) + std::int64_t{32} * frame,
            kCellSize, kCellSize};
}

// The dial starts one pixel inside its square, so its last row and column
// come from outside the square (one row past the atlas, and column 80).
inline constexpr Region kDial{1, 385, 80, 80};

constexpr Region digitGlyph(int digit) { return {80 + std::int64_t{7} * digit, 384, 7, 11}; }
inline constexpr Region kColon{150, 384, 2, 11};

constexpr Region rabbitIcon(int kind) { return {80 + std::int64_t{32} * (std::int64_t{kind} - 1), 395, 32, 32}; }
inline constexpr Region kAboutIcon{208, 395, 32, 32};

// The atlas (RGB32), compiled into the program.
const QImage &image();

// The program icon.
QIcon programIcon();

// Copies `region` of the atlas to (dx, dy) of `target`, opaque and clipped to
// both pictures. Only RGB32 and (premultiplied) ARGB32 targets hold pixels
// the way the atlas does; any other target is left unchanged. Detaches
// `target` if it is shared. Returns true when any pixel of `target` changed.
// `changed`, when given, says which rows of `target` changed.
bool copyTo(QImage &target, std::int64_t dx, std::int64_t dy, const Region &region,
            ChangedRows *changed = nullptr);

// Whether `image` keeps its pixels as the atlas does: RGB32 or (premultiplied)
// ARGB32, one 32-bit word a pixel. The atlas pixels are opaque, so they read
// the same in any of these. Only such pictures are copied to or from.
bool holdsPixelsAsAtlas(const QImage &image);

// The same copy from another picture laid out like the atlas (one being
// built, say); the source must be RGB32 or (premultiplied) ARGB32 too.
bool copyTo(QImage &target, std::int64_t dx, std::int64_t dy, const QImage &source, const Region &region,
            ChangedRows *changed = nullptr);

} // namespace marumi::atlas
