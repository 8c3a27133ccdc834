// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
#include "tools/contact_sheet.h"

#include <QPainter>

#include "render/atlas.h"
#include "render/layout.h"
#include "tools/atlas_builder.h"

namespace marumi::art {

namespace {

// Every enlarged picture uses this factor with nearest-neighbour sampling, so each atlas pixel
// becomes a 4 x 4 block. The sheet's heading reports the same factor.
constexpr int kScale = 4;
constexpr int kMargin = 16;
constexpr int kGap = 16;
// This is the height of the label strip that Sheet::place draws above each picture. Every row
// position in contactSheet adds it once, so a label never covers the row above.
constexpr int kLabelHeight = 16;
const QColor kBackground(128, 128, 128);

// The region's fields are cast to int, so the copy always takes whole pixels.
QImage cut(const QImage &atlas, const atlas::Region &r)
{
    return atlas.copy(int(r.x), int(r.y), int(r.w), int(r.h));
}

// FastTransformation scales by nearest neighbour, which keeps pixel edges hard instead of blurring
// them. IgnoreAspectRatio changes nothing here, because both axes grow by the same factor.
QImage enlarged(const QImage &image, int scale = kScale)
{
    return image.scaled(image.size() * scale, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

// The mascot window as the program paints it: grey background, the dial, a
// rabbit and the time, each an atlas copy.
QImage windowPreview(const QImage &atlas, int kind, int direction, int frame)
{
    // The window starts from the program's back colour, so any part of the square that the copies
    // below leave untouched looks the way the program shows it.
    QImage window(layout::kSide, layout::kSide, QImage::Format_RGB32);
    window.fill(layout::kBackColor);
    // The copies paint back to front: the dial first, then the face, then the digits and colon on
    // top.
    auto copy = [&](int dx, int dy, const atlas::Region &r) { atlas::copyTo(window, dx, dy, atlas, r); };
    copy(layout::kDial.x, layout::kDial.y, atlas::kDial);
    copy(layout::kFace.x, layout::kFace.y, atlas::faceCell(kind, direction, frame));
    // These give a fixed 12:34 reading, which matches the label of the enlarged preview.
    const int digits[4] = {1, 2, 3, 4};
    for (int i = 0; i < 4; ++i)
        copy(layout::kDigitX[i], layout::kGlyphY, atlas::digitGlyph(digits[i]));
    copy(layout::kColonX, layout::kGlyphY, atlas::kColon);
    return window;
}

// Sheet keeps a reference to the painter, so it must not outlive the QPainter it was built from.
// It holds no position of its own; callers carry x from one place call to the next.
class Sheet {
public:
    explicit Sheet(QPainter &p) : p_(p) {}
    // Draws `image` with a label above it at (x, y); returns the right edge.
    int place(int x, int y, const QImage &image, const QString &label)
    {
        p_.setPen(Qt::white);
        // The label box is at least 40 pixels wide, so a short label over a narrow picture is not
        // clipped.
        p_.drawText(QRect(x, y, std::max(image.width(), 40), kLabelHeight), Qt::AlignLeft | Qt::AlignVCenter,
                    label);
        p_.drawImage(x, y + kLabelHeight, image);
        // Only the picture's right edge is returned, not the label's. Where a label can be wider
        // than its picture, the caller adds the clearance itself, as the last row does.
        return x + image.width();
    }

private:
    QPainter &p_;
};

} // namespace

// Every row height is worked out before painting, because the QImage must be sized up front. Each
// row starts at the previous row's start plus its label strip, its tallest picture and a 24-pixel
// gap.
QImage contactSheet(const QImage &atlasImage, const std::map<int, QImage> &themeIcons)
{
    // at() throws std::out_of_range when the theme has no program-icon size, before anything is
    // painted.
    const QImage &programIcon = themeIcons.at(kProgramIconSize);
    // Converting to RGB32 drops alpha, so the cut regions and the window previews paint opaque.
    const QImage atlas = atlasImage.convertToFormat(QImage::Format_RGB32);
    // Suppose a cell size of 32: this gives 128-pixel cells, 144-pixel column steps (plus kGap)
    // and 152-pixel blink-row steps (plus the label strip and 8).
    const int cell = atlas::kCellSize * kScale;
    const int cellPitchX = cell + kGap;
    const int cellPitchY = cell + kLabelHeight + 8;
    const int kindGap = 12;
    const int faceTop = kMargin + 24;
    // Each kind is given three blink rows plus kindGap.
    const int faceHeight = atlas::kKinds * (3 * cellPitchY + kindGap);
    // The width fits exactly one row of all directions: a margin on each side, with the last
    // column's trailing gap removed.
    const int width = 2 * kMargin + atlas::kDirections * cellPitchX - kGap;
    const int rowA = faceTop + faceHeight + 16;
    const int rowB = rowA + kLabelHeight + 464 + 24;
    const int rowC = rowB + kLabelHeight + 11 * kScale + 24;
    const int rowD = rowC + kLabelHeight + cell + 24;
    // Row D shows only the sizes that are not scaled, each enlarged by kScale, so its height is
    // the largest such size times 4. With no such size, the row shrinks to its label.
    int drawnHeight = 0;
    for (const auto &[size, icon] : themeIcons)
        if (!isScaledIconSize(size))
            drawnHeight = std::max(drawnHeight, size * kScale);
    const int rowE = rowD + kLabelHeight + drawnHeight + 24;
    // The actual-size row needs the largest icon size. std::map keeps keys ascending, so that size
    // is rbegin()'s key. This needs a non-empty map, which the at() call above already requires.
    const int height = rowE + kLabelHeight + themeIcons.rbegin()->first + kMargin;

    QImage sheet(width, height, QImage::Format_RGB32);
    sheet.fill(kBackground);
    QPainter p(&sheet);
    // Fonts need the running QGuiApplication. An 11-pixel font fits inside the 16-pixel label
    // strip.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(11);
    p.setFont(font);
    Sheet s(p);

    p.setPen(Qt::white);
    p.drawText(QRect(kMargin, kMargin, width, 20), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("marumi2 atlas: face cells x%1 (k kind, d direction, f blink frame)").arg(kScale));
    // Rows run kind by kind, then blink frame by blink frame, with one column per direction. For
    // example, k2 f1 starts at faceTop + (3 * cellPitchY + 12) + cellPitchY.
    for (int k = 1; k <= atlas::kKinds; ++k)
        for (int f = 0; f < atlas::kBlinkFrames; ++f) {
            const int y = faceTop + (k - 1) * (3 * cellPitchY + kindGap) + f * cellPitchY;
            for (int d = 0; d < atlas::kDirections; ++d)
                s.place(kMargin + d * cellPitchX, y, enlarged(cut(atlas, atlas::faceCell(k, d, f))),
                        QStringLiteral("k%1 d%2 f%3").arg(k).arg(d).arg(f));
        }

    // Dial, the window as painted (enlarged and actual size), the whole atlas.
    const atlas::Region dialSquare{0, 384, 80, 80};
    // Each place call returns a right edge, and adding kGap starts the next picture after a gap.
    int x = s.place(kMargin, rowA, enlarged(cut(atlas, dialSquare)), QStringLiteral("dial square x4")) + kGap;
    // The preview is enlarged here. Actual-size previews, one per kind, stack in a column to its
    // right.
    x = s.place(x, rowA, enlarged(windowPreview(atlas, 1, 0, 0)), QStringLiteral("window x4 (k1 d0 f0, 12:34)"))
        + kGap;
    int y = rowA;
    for (int k = 1; k <= atlas::kKinds; ++k) {
        // (k * 3) % 8 gives each kind a different direction: k1 gets 3, k2 gets 6, k3 gets 1 (9 %
        // 8).
        s.place(x, y, windowPreview(atlas, k, (k * 3) % 8, 0), QStringLiteral("x1 k%1").arg(k));
        // Each actual-size window moves down by 80 pixels, plus the label strip and 4 pixels of
        // space.
        y += 80 + kLabelHeight + 4;
    }
    // The stacked column is taken to be 80 pixels wide.
    x += 80 + kGap;
    s.place(x, rowA, atlas, QStringLiteral("atlas x1"));

    // Glyphs, enlarged and actual size.
    x = kMargin;
    // The digits 0-9 are enlarged with 12 pixels between them, followed by the colon and then an
    // actual-size strip cut from the atlas.
    for (int n = 0; n <= 9; ++n)
        x = s.place(x, rowB, enlarged(cut(atlas, atlas::digitGlyph(n))), QString::number(n)) + 12;
    x = s.place(x, rowB, enlarged(cut(atlas, atlas::kColon)), QStringLiteral(":")) + kGap;
    s.place(x, rowB, cut(atlas, {80, 384, 72, 11}), QStringLiteral("glyphs x1"));

    // Icons; the program icon over the sheet's grey shows its transparency.
    x = kMargin;
    for (int k = 1; k <= atlas::kKinds; ++k)
        x = s.place(x, rowC, enlarged(cut(atlas, atlas::rabbitIcon(k))), QStringLiteral("rabbit icon %1").arg(k))
            + kGap;
    x = s.place(x, rowC, enlarged(cut(atlas, atlas::kAboutIcon)), QStringLiteral("about icon")) + kGap;
    // The icon is converted to ARGB32 so its alpha survives. Fully transparent pixels then show
    // the sheet's grey rather than black.
    s.place(x, rowC, enlarged(programIcon.convertToFormat(QImage::Format_ARGB32)), QStringLiteral("program icon"));

    // The program icon in the icon theme: the drawn sizes enlarged, then
    // every size as a menu or a panel shows it.
    x = kMargin;
    for (const auto &[size, icon] : themeIcons)
        if (!isScaledIconSize(size))
            x = s.place(x, rowD, enlarged(icon), QStringLiteral("%1 px x%2").arg(size).arg(kScale)) + kGap;
    x = kMargin;
    // Each step moves on by at least 40 pixels, the label box's minimum width. For example, a
    // 16-pixel icon at x would end at x + 16, but max raises that to x + 40, and then kGap is
    // added.
    for (const auto &[size, icon] : themeIcons) // with room for the label
        x = std::max(s.place(x, rowE, icon, QStringLiteral("%1 px").arg(size)), x + 40) + kGap;
    // Painting ends before the sheet is returned, so the painter no longer holds the image.
    p.end();
    return sheet;
}

} // namespace marumi::art
