// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
#pragma once
// The round window's outline as rows of pixels: pure arithmetic, so the
// shape is the same on every platform and tested directly.
#include <vector>

namespace marumi {

struct Span {
    int y;
    int x0; // first pixel inside
    int x1; // one past the last pixel inside
};

// The pixels whose centres lie inside the ellipse inscribed in the rectangle
// from (left, top) to (right, bottom), right and bottom excluded, row by row
// from the top. Symmetric about both axes.
std::vector<Span> ellipseSpans(int left, int top, int right, int bottom);

} // namespace marumi
