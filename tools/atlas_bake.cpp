// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
// marumi_atlasbake ATLAS.bmp OUT.inc
//
// Writes the atlas's pixels, as the program draws with them (32-bit
// 0xffRRGGBB, rows top to bottom), as a C++ array for the program to compile
// in. The program then has its atlas without reading or converting a picture
// at start-up, and its pixels are read-only pages of the program file
// instead of half a megabyte of memory of its own.
#include <cstdio>

#include <QImage>
#include <QImageReader>
#include <QSaveFile>

int main(int argc, char *argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: marumi_atlasbake ATLAS.bmp OUT.inc\n");
        return 2;
    }
    QImageReader reader(QString::fromLocal8Bit(argv[1]), "bmp");
    const QImage atlas = reader.read().convertToFormat(QImage::Format_RGB32);
    if (atlas.isNull()) {
        std::fprintf(stderr, "marumi_atlasbake: cannot read %s: %s\n", argv[1],
                     qPrintable(reader.errorString()));
        return 1;
    }
    QByteArray out;
    out += "// Made by marumi_atlasbake from assets/atlas.bmp at build time.\n";
    out += "inline constexpr int kBakedWidth = " + QByteArray::number(atlas.width()) + ";\n";
    out += "inline constexpr int kBakedHeight = " + QByteArray::number(atlas.height()) + ";\n";
    out += "alignas(16) inline constexpr std::uint32_t kBakedPixels[] = {\n";
    for (int y = 0; y < atlas.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(atlas.constScanLine(y));
        for (int x = 0; x < atlas.width(); ++x) {
            out += "0x" + QByteArray::number(row[x] | 0xff000000u, 16) + ',';
            out += (x % 16 == 15) ? '\n' : ' ';
        }
    }
    out += "};\n";
    QSaveFile file(QString::fromLocal8Bit(argv[2]));
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size() || !file.commit()) {
        std::fprintf(stderr, "marumi_atlasbake: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
