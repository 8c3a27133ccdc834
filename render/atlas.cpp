// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
#include "render/atlas.h"

#include <cstdint>

#include <QImageReader>
#include <QPixmap>


namespace marumi::atlas {

namespace {
// Our own pictures, in formats Qt reads itself. Left to guess the format,
// Qt would load every image plugin installed to ask it first.
QImage readPicture(const QString &path, const char *format)
{
    QImageReader reader(path, format);
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}
} // namespace

namespace {
#include "atlas_pixels.inc"
} // namespace

const QImage &image()
{
    // The pixels stay where they are, in the program's read-only data.
    static const QImage atlas(reinterpret_cast<const uchar *>(kBakedPixels), kBakedWidth,
                              kBakedHeight, kBakedWidth * 4, QImage::Format_RGB32);
    return atlas;
}

QIcon programIcon()
{
    return QIcon(QPixmap::fromImage(readPicture(QStringLiteral(":/marumi2/marumi2.png"), "png")));
}

bool copyTo(QImage &target, std::int64_t dx, std::int64_t dy, const Region &region, ChangedRows *changed)
{
    return copyTo(target, dx, dy, image(), region, changed);
}

} // namespace marumi::atlas
