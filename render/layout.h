// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
#pragma once
// Where everything sits in the mascot window, in window pixels. One source
// for the window, the drawing code and the asset generator's previews.
#include <cstdint>

namespace marumi::layout {

struct Box {
    int x, y, w, h;
};

inline constexpr int kSide = 80;                          // the window is kSide x kSide
inline constexpr std::uint32_t kBackColor = 0xffc0c0c0u;  // grey, where the dial does not reach
inline constexpr Box kDial{0, 0, kSide, kSide};           // the dial square, copied first
inline constexpr Box kFace{24, 12, 32, 32};               // the rabbit's face cell
inline constexpr Box kDisplayBox{18, 48, 42, 15};         // the clock's black box on the dial

// The clock: four digits and the colon, all on one row of glyphs.
inline constexpr int kDigitX[4] = {20, 29, 42, 51};
inline constexpr int kColonX = 38;
inline constexpr int kGlyphY = 50;
inline constexpr Box kClock{20, kGlyphY, 38, 11};          // from the first digit to the last

// The rabbit looks from this pixel of the window (not the face's centre).
inline constexpr int kGazeX = 28;
inline constexpr int kGazeY = 21;

} // namespace marumi::layout
