// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
#include "tools/dial.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "render/layout.h"

namespace marumi::art {

namespace {

// Dial geometry in square coordinates. Pixel centres lie on half-pixel
// distances from the centre, so a radius of a whole number sits cleanly
// between two pixel columns and the circle is symmetric in all eight ways.
constexpr double kCentre = 39.5;
constexpr double kOuterRadius = 39.0; // outline on columns 1 and 78 of the middle rows
constexpr double kFaceRadius = 33.0;  // white face on columns 7-72: 66 pixels
// The clock's display box, in square coordinates: the window shows the
// square from its second row and column on.
constexpr int kBoxLeft = layout::kDisplayBox.x + 1, kBoxTop = layout::kDisplayBox.y + 1;
constexpr int kBoxRight = kBoxLeft + layout::kDisplayBox.w - 1;
constexpr int kBoxBottom = kBoxTop + layout::kDisplayBox.h - 1;

// Ring shading runs diagonally from the upper left to the lower right. The
// ring meets the face without a line of its own: the light side then reads
// as a lit bevel, and the rabbit's black outlines stay the darkest lines.
constexpr int kRingShades = 16;
constexpr int kDiagonalSpan = 110; // about 2 * 39 * sqrt(2)
constexpr int kLight[3] = {213, 213, 235};
constexpr int kDark[3] = {89, 89, 146};

} // namespace

PixelDisc::PixelDisc(int size, double radius) : size_(size)
{
    // The ideal circle's left edge, row by row, over the top octant (from
    // the top row down to the diagonal). Rounding leaves the step lengths
    // uneven (2, 1, 1, 2, ...), which shows as notches in the outline; the
    // steps are reordered longest first, which keeps the circle's size and
    // is at most a pixel off the ideal.
    const int half = size / 2;
    const double centre = (size - 1) / 2.0;
    auto leftEdge = [&](int y) {
        for (int x = 0; x < half; ++x)
            if ((x - centre) * (x - centre) + (y - centre) * (y - centre) <= radius * radius)
                return x;
        return half;
    };
    firstRow_ = 0;
    while (firstRow_ < half && leftEdge(firstRow_) == half)
        ++firstRow_;
    lastRow_ = firstRow_;
    while (lastRow_ + 1 < half && leftEdge(lastRow_ + 1) >= lastRow_ + 1)
        ++lastRow_;
    std::vector<int> steps{half - leftEdge(firstRow_)};
    std::vector<int> rest;
    for (int y = firstRow_ + 1; y <= lastRow_; ++y)
        rest.push_back(leftEdge(y - 1) - leftEdge(y));
    std::sort(rest.begin(), rest.end(), std::greater<>());
    steps.insert(steps.end(), rest.begin(), rest.end());
    int x = half;
    for (int y = firstRow_; y <= lastRow_; ++y) {
        x -= steps[y - firstRow_];
        left_.push_back(x);
    }
}

bool PixelDisc::contains(int x, int y) const
{
    if (x < 0 || y < 0 || x >= size_ || y >= size_)
        return false;
    // Fold into the top octant: the disc is symmetric in both axes and the diagonal.
    x = std::min(x, size_ - 1 - x);
    y = std::min(y, size_ - 1 - y);
    if (x < y)
        std::swap(x, y);
    if (y < firstRow_)
        return false;
    if (y > lastRow_)
        return true;
    return x >= left_[y - firstRow_];
}

bool PixelDisc::onRim(int x, int y) const
{
    return contains(x, y)
        && !(contains(x - 1, y) && contains(x + 1, y) && contains(x, y - 1) && contains(x, y + 1));
}

namespace {

QRgb ringShade(int x, int y)
{
    // Position along the diagonal, from 0 at the ring's upper-left end to
    // kDiagonalSpan at its lower right (x + y - 79 runs from about -55 to
    // 55 on the ring). Whole-number arithmetic keeps the shades the same on
    // any compiler, so the atlas bytes are too.
    const int along = std::clamp(x + y - 79 + kDiagonalSpan / 2, 0, kDiagonalSpan);
    const int step = (along * (kRingShades - 1) + kDiagonalSpan / 2) / kDiagonalSpan;
    auto mix = [&](int i) {
        return (kLight[i] * (kRingShades - 1 - step) + kDark[i] * step + (kRingShades - 1) / 2) / (kRingShades - 1);
    };
    return qRgb(mix(0), mix(1), mix(2));
}

QRgb dialPixel(int x, int y)
{
    const bool box = x >= kBoxLeft && x <= kBoxRight && y >= kBoxTop && y <= kBoxBottom;
    const bool boxCorner = (x == kBoxLeft || x == kBoxRight) && (y == kBoxTop || y == kBoxBottom);
    if (box && !boxCorner)
        return 0xff000000u;
    static const PixelDisc outer(kDialSquare, kOuterRadius), face(kDialSquare, kFaceRadius);
    if (!outer.contains(x, y) || face.contains(x, y))
        return 0xffffffffu;
    if (outer.onRim(x, y))
        return 0xff000000u;
    return ringShade(x, y);
}

// Segments of a seven-segment figure, by their usual letters.
enum Segment { A, B, C, D, E, F, G };

constexpr std::array<std::string_view, 10> kLitSegments = {
    "abcdef", "bc", "abdeg", "abcdg", "bcfg", "acdfg", "acdefg", "abc", "abcdefg", "abcfg",
};

struct Stroke {
    Segment segment;
    int x0, y0, x1, y1; // inclusive pixel span in the 7 x 11 glyph
};
constexpr Stroke kStrokes[] = {
    {A, 1, 0, 5, 0}, {B, 6, 1, 6, 4}, {C, 6, 6, 6, 9}, {D, 1, 10, 5, 10},
    {E, 0, 6, 0, 9}, {F, 0, 1, 0, 4}, {G, 1, 5, 5, 5},
};

// Where segments meet, the corner pixel belongs to whichever of them is lit.
struct Corner {
    int x, y;
    std::string_view segments;
};
constexpr Corner kCorners[] = {
    {0, 0, "af"}, {6, 0, "ab"}, {0, 5, "efg"}, {6, 5, "bcg"}, {0, 10, "de"}, {6, 10, "cd"},
};

bool lit(int digit, char segment) { return kLitSegments[digit].find(segment) != std::string_view::npos; }

} // namespace

void drawDial(QImage &image, int x0, int y0)
{
    for (int y = 0; y < kDialSquare; ++y)
        for (int x = 0; x < kDialSquare; ++x)
            image.setPixel(x0 + x, y0 + y, dialPixel(x, y));
}

void drawDigit(QImage &image, int x0, int y0, int digit)
{
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 7; ++x)
            image.setPixel(x0 + x, y0 + y, 0xff000000u);
    for (const Stroke &s : kStrokes) {
        const QRgb colour = lit(digit, char('a' + s.segment)) ? kLit : kUnlit;
        for (int y = s.y0; y <= s.y1; ++y)
            for (int x = s.x0; x <= s.x1; ++x)
                image.setPixel(x0 + x, y0 + y, colour);
    }
    for (const Corner &c : kCorners) {
        const bool any = std::any_of(c.segments.begin(), c.segments.end(),
                                     [&](char s) { return lit(digit, s); });
        image.setPixel(x0 + c.x, y0 + c.y, any ? kLit : kUnlit);
    }
}

void drawColon(QImage &image, int x0, int y0)
{
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 2; ++x) {
            const bool dot = (y >= 2 && y <= 3) || (y >= 7 && y <= 8);
            image.setPixel(x0 + x, y0 + y, dot ? kLit : 0xff000000u);
        }
}

} // namespace marumi::art
