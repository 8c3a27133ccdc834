// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
#include "tools/encode.h"

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>
#include <string>

#include <QBuffer>

namespace marumi::art {

namespace {

// An 8-bit BMP written here always carries all 256 palette entries of 4 bytes each, and this fixes
// where the pixel data starts.
constexpr int kPaletteSize = 256;
constexpr int kFileHeaderSize = 14;
constexpr int kInfoHeaderSize = 40;
constexpr int kPixelsPerMetre = 2979;

// BMP fields are little-endian. Writing them byte by byte keeps the output the same on any host
// byte order.
void putU16(QByteArray &out, quint16 v)
{
    out.append(char(v & 0xff));
    out.append(char(v >> 8));
}

void putU32(QByteArray &out, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        out.append(char((v >> (8 * i)) & 0xff));
}

} // namespace

// std::set keeps the colours ascending and drops duplicates. Alpha is forced to 255 as each pixel
// is inserted, so a colour counts once however its alpha was stored.
std::vector<QRgb> atlasPalette(const QImage &image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    std::set<QRgb> others;
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            others.insert(rgb.pixel(x, y) | 0xff000000u);
    // Black and white are removed from the set because they are placed first, at fixed indices 0
    // and 1.
    others.erase(0xff000000u);
    others.erase(0xffffffffu);
    std::vector<QRgb> palette{0xff000000u, 0xffffffffu};
    palette.insert(palette.end(), others.begin(), others.end());
    if (palette.size() > kPaletteSize)
        throw std::runtime_error("the atlas uses " + std::to_string(palette.size())
                                 + " colours; an 8-bit palette holds 256");
    // Padding entries are black, so black can appear more than once in the table.
    palette.resize(kPaletteSize, 0xff000000u);
    return palette;
}

QByteArray encodeBmp8(const QImage &image)
{
    const std::vector<QRgb> palette = atlasPalette(image);
    std::map<QRgb, int> index;
    // The map is filled from index 255 down to 0, so lower indices overwrite higher ones. Black
    // therefore maps to index 0, never to a padding entry.
    for (int i = kPaletteSize - 1; i >= 0; --i) // the first of equal (unused, black) entries wins
        index[palette[i]] = i;

    const int width = image.width(), height = image.height();
    // Each row is padded to a multiple of 4 bytes. For example, width 10 gives (13 / 4) * 4 = 12
    // bytes, two of them padding.
    const int rowBytes = (width + 3) / 4 * 4;
    // That is 14 + 40 + 4 * 256 = 1078 bytes before the first pixel row.
    const quint32 offset = kFileHeaderSize + kInfoHeaderSize + 4 * kPaletteSize;
    const quint32 imageSize = quint32(rowBytes) * quint32(height);

    QByteArray out;
    out.reserve(int(offset + imageSize));
    out.append("BM");
    putU32(out, offset + imageSize);
    putU16(out, 0);
    putU16(out, 0);
    putU32(out, offset);
    putU32(out, kInfoHeaderSize);
    putU32(out, quint32(width));
    putU32(out, quint32(height)); // positive: rows stored bottom-up
    putU16(out, 1);               // planes
    putU16(out, 8);               // bits per pixel
    putU32(out, 0);               // BI_RGB
    putU32(out, imageSize);
    putU32(out, kPixelsPerMetre);
    putU32(out, kPixelsPerMetre);
    putU32(out, kPaletteSize);    // colours used
    putU32(out, kPaletteSize);    // colours important
    for (QRgb c : palette) {
        out.append(char(qBlue(c)));
        out.append(char(qGreen(c)));
        out.append(char(qRed(c)));
        out.append(char(0));
    }
    // index.at throws std::out_of_range for any colour with no palette entry, instead of writing a
    // wrong index.
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x)
            out.append(char(index.at(image.pixel(x, y) | 0xff000000u)));
        // Each row is padded with zero bytes up to rowBytes.
        out.append(QByteArray(rowBytes - width, '\0'));
    }
    return out;
}

// Only alpha 0 counts as transparent. Any other alpha is kept as an opaque colour with its RGB
// alone, so partly transparent pixels come out solid.
QByteArray encodeIndexedPng(const QImage &argb)
{
    const QImage src = argb.convertToFormat(QImage::Format_ARGB32);
    std::set<QRgb> opaque;
    bool anyTransparent = false;
    for (int y = 0; y < src.height(); ++y)
        for (int x = 0; x < src.width(); ++x) {
            const QRgb c = src.pixel(x, y);
            if (qAlpha(c) == 0)
                anyTransparent = true;
            else
                opaque.insert(c | 0xff000000u);
        }
    QList<QRgb> table;
    // The transparent entry exists only when some pixel needs it, and it then sits at index 0,
    // which the pixel loop writes for every transparent pixel. The opaque colours follow in
    // ascending order.
    if (anyTransparent)
        table.append(qRgba(0, 0, 0, 0));
    for (QRgb c : opaque)
        table.append(c);
    if (table.size() > kPaletteSize)
        throw std::runtime_error("the program icon uses more than 256 colours");

    QImage indexed(src.size(), QImage::Format_Indexed8);
    indexed.setColorTable(table);
    for (int y = 0; y < src.height(); ++y)
        for (int x = 0; x < src.width(); ++x) {
            const QRgb c = src.pixel(x, y);
            // If a transparent entry is present, the smallest opaque colour lands at index 1.
            indexed.setPixel(x, y, qAlpha(c) == 0 ? 0 : int(table.indexOf(c | 0xff000000u)));
        }
    indexed.setDotsPerMeterX(kPixelsPerMetre);
    indexed.setDotsPerMeterY(kPixelsPerMetre);

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Encoding happens in memory, so a failure throws before any file is written.
    if (!indexed.save(&buffer, "PNG"))
        throw std::runtime_error("could not encode the program icon as PNG");
    return bytes;
}

} // namespace marumi::art
