// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
#include "tools/atlas_builder.h"

#include <QString>

#include "render/atlas.h"
#include "tools/art_source.h"
#include "tools/dial.h"
#include "tools/face_cells.h"

namespace marumi::art {

namespace {

// Copies a 32 x 32 cell, stored as [row][column], with its top left corner at (x0, y0).
void put(QImage &image, int x0, int y0, const CellPixels &cell)
{
    for (int y = 0; y < kGridSize; ++y)
        for (int x = 0; x < kGridSize; ++x)
            image.setPixel(x0 + x, y0 + y, cell[y][x]);
}

void fill(QImage &image, int x0, int y0, int w, int h, QRgb colour)
{
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x)
            image.setPixel(x, y, colour);
}

void warnMissing(std::vector<std::string> &warnings, const std::filesystem::path &path,
                 const std::string &placeholder)
{
    warnings.push_back(path.string() + ": missing, using " + placeholder);
}

// Each kind loads its drawn directions, k<kind>-d<d>.txt (kind 2, direction 0 reads k2-d0.txt); a
// missing one is passed on as nullopt with a warning, and buildKind turns the drawn grids into the
// cells for every direction and blink frame, placed where atlas::faceCell says.
void placeFaceCells(QImage &atlas, const Sources &sources, const Legend &legend,
                    std::vector<std::string> &warnings)
{
    for (int kind = 1; kind <= atlas::kKinds; ++kind) {
        std::array<std::optional<Grid>, kDrawnDirections> drawn;
        for (int d = 0; d < kDrawnDirections; ++d) {
            const auto path = sources.rabbits / QStringLiteral("k%1-d%2.txt").arg(kind).arg(d).toStdString();
            drawn[d] = loadGrid(path, legend);
            if (!drawn[d])
                warnMissing(warnings, path, "white cells");
        }
        const KindCells cells = buildKind(kind, drawn);
        for (int d = 0; d < atlas::kDirections; ++d)
            for (int f = 0; f < atlas::kBlinkFrames; ++f) {
                const auto r = atlas::faceCell(kind, d, f);
                put(atlas, int(r.x), int(r.y), cells[d][f]);
            }
    }
}

void placeIcon(QImage &atlas, const atlas::Region &r, const std::filesystem::path &path,
               const Legend &legend, std::vector<std::string> &warnings)
{
    const auto grid = loadGrid(path, legend);
    // A missing icon is not an error: its whole region becomes background grey and a warning is
    // added.
    if (!grid) {
        warnMissing(warnings, path, "a plain grey square");
        fill(atlas, int(r.x), int(r.y), int(r.w), int(r.h), kIconGrey);
        return;
    }
    // The dialogs copy icons opaque, so the grey must reach the corners; and
    // the mascot window's right column shows the left column of rabbit icon 1.
    for (auto [x, y] : {std::pair{0, 0}, {31, 0}, {0, 31}, {31, 31}})
        if (grid->rgb(x, y) != kIconGrey)
            throw SourceError(grid->where(y) + ": column " + std::to_string(x)
                              + ": icon corners must be background grey 'G'");
    // Per row, rabbit icon 1, recognised by its region's x, must keep column 0 grey. The edge test
    // reads columns 0 and 31 and, through swapped coordinates, rows 0 and 31; the warning is added
    // at most once, since the loop ends at the first row where it fires.
    for (int y = 0; y < kGridSize; ++y) {
        if (grid->rgb(0, y) != kIconGrey && r.x == atlas::rabbitIcon(1).x)
            throw SourceError(grid->where(y) + ": column 0 of this icon must be background grey 'G'");
        if (grid->rgb(0, y) != kIconGrey || grid->rgb(31, y) != kIconGrey
            || grid->rgb(y, 0) != kIconGrey || grid->rgb(y, 31) != kIconGrey) {
            warnings.push_back(grid->name + ": the rabbit touches the icon's edge; its grey background "
                               "is meant to show all round");
            break;
        }
    }
    // The parser accepts a lid header in an icon, but nothing here uses it, so it only earns a
    // warning.
    if (grid->lid)
        warnings.push_back(grid->where(0) + ": 'lid:' has no effect in an icon");
    put(atlas, int(r.x), int(r.y), render(*grid));
}

// Reads program.txt or program-<size>.txt with transparency allowed. Without the file it draws a
// disc of radius size/2 - 1, which is 15 at 32 pixels: transparent outside, black on the rim,
// white inside.
QImage drawnProgramIcon(const Sources &sources, const Legend &legend, int size,
                        std::vector<std::string> &warnings)
{
    QImage icon(size, size, QImage::Format_ARGB32);
    const auto path = programIconSource(sources, size);
    const auto grid = loadGrid(path, legend, Transparency::Allowed, size);
    if (grid) {
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                icon.setPixel(x, y, grid->rgb(x, y));
        return icon;
    }
    warnMissing(warnings, path, "a white circle");
    const PixelDisc disc(size, size / 2.0 - 1.0);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            icon.setPixel(x, y, !disc.contains(x, y) ? qRgba(0, 0, 0, 0) : disc.onRim(x, y) ? kBlack : kWhite);
    return icon;
}

// Size 32 reuses the program icon; 64, 128 and 256 scale it with Qt::FastTransformation, so each
// pixel becomes a 2, 4 or 8 pixel square; 16, 22, 24 and 48 are drawn from their own files, 48
// because 32 does not divide it.
std::map<int, QImage> themeIcons(const Sources &sources, const Legend &legend, const QImage &programIcon,
                                 std::vector<std::string> &warnings)
{
    std::map<int, QImage> icons;
    for (const int size : kThemeIconSizes) {
        if (size == kProgramIconSize)
            icons[size] = programIcon;
        else if (isScaledIconSize(size))
            icons[size] = programIcon.scaled(size, size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        else
            icons[size] = drawnProgramIcon(sources, legend, size, warnings);
    }
    return icons;
}

} // namespace

// Size 32 gives icons/program.txt; size 48 gives icons/program-48.txt.
std::filesystem::path programIconSource(const Sources &sources, int size)
{
    return sources.icons
        / (size == kProgramIconSize ? std::string("program.txt") : "program-" + std::to_string(size) + ".txt");
}

// The braces fill palette, rabbits and icons in the order the struct declares them.
Sources Sources::in(const std::filesystem::path &assetsDir)
{
    return {assetsDir / "palette.txt", assetsDir / "rabbits", assetsDir / "icons"};
}

Assets buildAssets(const Sources &sources)
{
    Assets out;
    // The palette has no placeholder: a missing or faulty palette throws SourceError before
    // anything is drawn.
    const Legend legend = loadLegend(sources.palette);

    // Everything not covered below is one of the black, never-copied areas.
    out.atlas = QImage(atlas::kWidth, atlas::kHeight, QImage::Format_RGB32);
    out.atlas.fill(kBlack);

    placeFaceCells(out.atlas, sources, legend, out.warnings);

    // The dial, the digits 0 to 9 and the colon are given neither the sources nor the warnings
    // list.
    drawDial(out.atlas, 0, 384);
    for (int n = 0; n <= 9; ++n) {
        const auto r = atlas::digitGlyph(n);
        drawDigit(out.atlas, int(r.x), int(r.y), n);
    }
    drawColon(out.atlas, int(atlas::kColon.x), int(atlas::kColon.y));

    for (int kind = 1; kind <= atlas::kKinds; ++kind)
        placeIcon(out.atlas, atlas::rabbitIcon(kind),
                  sources.icons / QStringLiteral("rabbit%1.txt").arg(kind).toStdString(), legend, out.warnings);
    placeIcon(out.atlas, atlas::kAboutIcon, sources.icons / "about.txt", legend, out.warnings);

    // The 32-pixel icon comes first because themeIcons reuses it for size 32 and scales it for 64,
    // 128 and 256; warnings from both are appended in the order they arise.
    out.programIcon = drawnProgramIcon(sources, legend, kProgramIconSize, out.warnings);
    out.themeIcons = themeIcons(sources, legend, out.programIcon, out.warnings);
    return out;
}

} // namespace marumi::art
