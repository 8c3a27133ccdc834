// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
#pragma once
// The clock dial and the seven-segment glyphs are geometry, drawn from numbers
// rather than pixel grids so that the circle stays round and the digits stay
// exactly on the segment table.
#include <vector>

#include <QImage>

namespace marumi::art {

inline constexpr int kDialSquare = 80;
inline constexpr QRgb kLit = 0xfff0f0ffu;      // (240, 240, 255)
inline constexpr QRgb kUnlit = 0xff000080u;    // navy (0, 0, 128)

// A pixel circle centred in a size x size square (size even), symmetric
// in both axes and both diagonals, with an outline free of notches.
class PixelDisc {
public:
    PixelDisc(int size, double radius);
    bool contains(int x, int y) const;
    // Inside, with a four-neighbour outside: a one-pixel, eight-connected outline.
    bool onRim(int x, int y) const;

private:
    int size_;
    int firstRow_ = 0, lastRow_ = 0;
    std::vector<int> left_; // leftmost column inside, for rows firstRow_..lastRow_
};

// Draws the 80 x 80 dial square with its top-left corner at (x, y).
void drawDial(QImage &image, int x, int y);

// The 7 x 11 glyph of `digit` (0-9) at (x, y).
void drawDigit(QImage &image, int x, int y, int digit);

// The 2 x 11 colon glyph at (x, y).
void drawColon(QImage &image, int x, int y);

} // namespace marumi::art
