// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
#include "tools/face_cells.h"

#include <algorithm>

namespace marumi::art {

namespace {

// Points sort top to bottom, then left to right. In a sorted eye, front() is the topmost pixel
// (leftmost among ties) and back() is the bottommost (rightmost among ties).
bool lexLess(Point a, Point b) { return a.y != b.y ? a.y < b.y : a.x < b.x; }

// Only 'E' counts as a black eye pixel. The other eye pixels are sorted into the coloured group.
bool isBlackEye(char c) { return c == 'E'; }

// A closed or lowered eye has to be painted with some colour, so a grid without a lid header
// throws rather than picking one.
char lidOf(const Grid &grid)
{
    if (!grid.lid)
        throw SourceError(grid.name + ": the eyes need a 'lid:' header (the colour under a closed eye)");
    return *grid.lid;
}

} // namespace

// This is a flood fill with an explicit stack over all eight neighbours, so diagonally touching
// pixels join the same eye. A pixel is marked seen when it is pushed, so no pixel is pushed twice.
// Eyes come out in the reading order of their first pixel.
std::vector<Eye> findEyes(const Grid &grid)
{
    std::array<std::array<bool, kGridSize>, kGridSize> seen{};
    std::vector<Eye> eyes;
    for (int y = 0; y < kGridSize; ++y) {
        for (int x = 0; x < kGridSize; ++x) {
            if (seen[y][x] || !isEyeChar(grid.px[y][x]))
                continue;
            Eye eye;
            std::vector<Point> todo{{x, y}};
            seen[y][x] = true;
            while (!todo.empty()) {
                const Point p = todo.back();
                todo.pop_back();
                eye.push_back(p);
                for (int ny = p.y - 1; ny <= p.y + 1; ++ny)
                    for (int nx = p.x - 1; nx <= p.x + 1; ++nx)
                        if (nx >= 0 && ny >= 0 && nx < kGridSize && ny < kGridSize && !seen[ny][nx]
                            && isEyeChar(grid.px[ny][nx])) {
                            seen[ny][nx] = true;
                            todo.push_back({nx, ny});
                        }
            }
            // Sorting gives blinkFrames a fixed top-to-bottom order to pick pixels from.
            std::sort(eye.begin(), eye.end(), lexLess);
            eyes.push_back(eye);
        }
    }
    return eyes;
}

// Every eye pixel is lidded first, and only then copied `rows` lower from the untouched source
// grid. An eye that overlaps its own lowered position is therefore not wiped out by the lidding.
Grid withEyesLowered(const Grid &grid, int rows)
{
    const auto eyes = findEyes(grid);
    // A grid with no eyes is returned unchanged and needs no lid header.
    if (eyes.empty())
        return grid;
    const char lid = lidOf(grid);
    Grid out = grid;
    for (const Eye &eye : eyes)
        for (Point p : eye)
            out.px[p.y][p.x] = lid;
    for (const Eye &eye : eyes)
        for (Point p : eye) {
            // An eye pixel whose lowered row would reach kGridSize is an error; it is not clipped.
            if (p.y + rows >= kGridSize)
                throw SourceError(grid.where(p.y) + ": eye pixel in column " + std::to_string(p.x)
                                  + " cannot be lowered " + std::to_string(rows) + " rows inside the cell");
            out.px[p.y + rows][p.x] = grid.px[p.y][p.x];
        }
    return out;
}

// Frame 0 is the source. Frame 1 lids the topmost black pixel, and also the topmost coloured pixel
// when the eye has at least two coloured pixels. Frame 2 lids every pixel except the bottommost
// black one.
std::array<Grid, 3> blinkFrames(const Grid &grid)
{
    std::array<Grid, 3> frames{grid, grid, grid};
    for (const Eye &eye : findEyes(grid)) {
        // The lid is only asked for inside the loop, so a grid without eyes needs no lid header.
        const char lid = lidOf(grid);
        std::vector<Point> black, coloured;
        for (Point p : eye)
            (isBlackEye(grid.px[p.y][p.x]) ? black : coloured).push_back(p);
        // The eye pixels are sorted top to bottom, so front() is the topmost.
        Grid &half = frames[1];
        // black.front() needs at least one 'E' pixel per eye, which checkFaceSource requires.
        half.px[black.front().y][black.front().x] = lid;
        if (coloured.size() >= 2)
            half.px[coloured.front().y][coloured.front().x] = lid;
        Grid &closed = frames[2];
        for (Point p : eye)
            if (p.x != black.back().x || p.y != black.back().y)
                closed.px[p.y][p.x] = lid;
    }
    return frames;
}

// Columns 0-2 and 28 onward must be white in every row; for kind 2, rows 0-7 must be white as
// well.
void checkFaceSource(const Grid &grid, int kind)
{
    for (int y = 0; y < kGridSize; ++y)
        for (int x = 0; x < kGridSize; ++x) {
            const bool outside = x < 3 || x > 27 || (kind == 2 && y < 8);
            if (outside && grid.rgb(x, y) != kWhite)
                throw SourceError(grid.where(y) + ": column " + std::to_string(x)
                                  + " must be background white (the rabbit stays within columns 3-27"
                                  + (kind == 2 ? " and below row 8" : "") + ")");
        }
    const auto eyes = findEyes(grid);
    if (!eyes.empty())
        lidOf(grid);
    for (const Eye &eye : eyes)
        if (std::none_of(eye.begin(), eye.end(), [&](Point p) { return isBlackEye(grid.px[p.y][p.x]); }))
            throw SourceError(grid.where(eye.front().y) + ": the eye at column " + std::to_string(eye.front().x)
                              + " has no black 'E' pixel to keep when it closes");
}

// rgb takes (x, y), while the cell is indexed [row][column].
CellPixels render(const Grid &grid)
{
    CellPixels cell;
    for (int y = 0; y < kGridSize; ++y)
        for (int x = 0; x < kGridSize; ++x)
            cell[y][x] = grid.rgb(x, y);
    return cell;
}

CellPixels whiteCell()
{
    CellPixels cell;
    for (auto &row : cell)
        row.fill(kWhite);
    return cell;
}

// Column 0 takes column 30 and column 30 takes column 0, so column 15 maps to itself. Column 31
// has no partner and is set to white.
CellPixels mirrored(const CellPixels &cell)
{
    CellPixels out;
    for (int y = 0; y < kGridSize; ++y) {
        for (int x = 0; x < kGridSize - 1; ++x)
            out[y][x] = cell[y][30 - x];
        out[y][kGridSize - 1] = kWhite;
    }
    return out;
}

// Every cell starts white, so a missing drawing leaves both its own direction and the direction
// derived from it blank.
KindCells buildKind(int kind, const std::array<std::optional<Grid>, kDrawnDirections> &drawn)
{
    KindCells cells;
    for (auto &direction : cells)
        direction.fill(whiteCell());

    // Frames 0 and 1, then 1 and 2, are compared pixel by pixel. More than kMaxBlinkChange
    // differences throws, so every source drawing is checked before anything is written.
    auto framesOf = [&](const Grid &grid) {
        std::array<CellPixels, 3> out;
        const auto frames = blinkFrames(grid);
        for (int f = 0; f < 3; ++f)
            out[f] = render(frames[f]);
        for (int f = 0; f < 2; ++f) {
            int changed = 0;
            for (int y = 0; y < kGridSize; ++y)
                for (int x = 0; x < kGridSize; ++x)
                    changed += out[f][y][x] != out[f + 1][y][x];
            if (changed > kMaxBlinkChange)
                throw SourceError(grid.name + ": blink frames " + std::to_string(f) + " and "
                                  + std::to_string(f + 1) + " differ in " + std::to_string(changed)
                                  + " pixels, at most 4 allowed (eyes of 3 or 4 pixels)");
        }
        return out;
    };

    for (int d = 0; d < kDrawnDirections; ++d) {
        if (!drawn[d])
            continue;
        checkFaceSource(*drawn[d], kind);
        cells[d] = framesOf(*drawn[d]);
        // Direction 0 yields direction 4 by lowering the eyes, and that result goes through the
        // same blink check. Each other drawn d yields 8 - d by mirroring its finished frames: 1
        // gives 7, 2 gives 6 and 3 gives 5.
        if (d == 0)
            cells[4] = framesOf(withEyesLowered(*drawn[0], kLookDownRows));
        else
            for (int f = 0; f < 3; ++f)
                cells[8 - d][f] = mirrored(cells[d][f]);
    }
    return cells;
}

} // namespace marumi::art
