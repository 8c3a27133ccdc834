// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
#pragma once
// Face cells from the four drawn directions of a rabbit: the other four
// directions and both blink frames are derived, so the art only has to get
// the open-eyed poses right and the blink can never drift from them.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "tools/art_source.h"

namespace marumi::art {

using CellPixels = std::array<std::array<QRgb, kGridSize>, kGridSize>; // [row][column]

struct Point {
    int x = 0, y = 0;
};
using Eye = std::vector<Point>;

inline constexpr int kDrawnDirections = 4;  // 0-3 are drawn, 4-7 derived
inline constexpr int kLookDownRows = 3;     // direction 4 = direction 0, eyes this much lower
inline constexpr int kMaxBlinkChange = 4;   // pixels between neighbouring blink frames

// Each eye is one 8-connected group of eye pixels, in reading order.
std::vector<Eye> findEyes(const Grid &grid);

// The same picture with every eye pixel `rows` lower; the vacated pixels take
// the lid colour.
Grid withEyesLowered(const Grid &grid, int rows);

// Open, half-closed and closed.
std::array<Grid, 3> blinkFrames(const Grid &grid);

// The rules a drawn face cell must keep for the layout to work: background
// white outside columns 3-27 (and above row 8 for kind 2), a lid colour when
// there are eyes, each eye with a black pixel.
void checkFaceSource(const Grid &grid, int kind);

CellPixels render(const Grid &grid);
CellPixels whiteCell();
// Mirror about cell column 15: x takes the pixel of 30 - x; column 31 stays background.
CellPixels mirrored(const CellPixels &cell);

// All eight directions by three frames ([direction][frame]) of one kind from
// its drawn directions 0-3; a missing drawing gives plain white cells for its
// direction and the directions derived from it.
using KindCells = std::array<std::array<CellPixels, 3>, 8>;
KindCells buildKind(int kind, const std::array<std::optional<Grid>, kDrawnDirections> &drawn);

} // namespace marumi::art
