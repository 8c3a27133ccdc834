#include "render/atlas.h"

#include <QImageReader>
#include <QPixmap>

#include "render/blit.h"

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

const QImage &image()
{
    static const QImage atlas = readPicture(QStringLiteral(":/marumi2/atlas.bmp"), "bmp")
                                    .convertToFormat(QImage::Format_RGB32);
    return atlas;
}

QIcon programIcon()
{
    return QIcon(QPixmap::fromImage(readPicture(QStringLiteral(":/marumi2/marumi2.png"), "png")));
}

bool copyTo(QImage &target, std::int64_t dx, std::int64_t dy, const Region &region)
{
    const QImage &src = image();
    const auto format = target.format();
    if (src.isNull()
        || (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32
            && format != QImage::Format_ARGB32_Premultiplied))
        return false;
    PixelView to{reinterpret_cast<std::uint32_t *>(target.bits()), target.width(),
                 target.height(), target.bytesPerLine() / 4};
    ConstPixelView from{reinterpret_cast<const std::uint32_t *>(src.constBits()), src.width(),
                        src.height(), src.bytesPerLine() / 4};
    return copyRect(to, dx, dy, region.w, region.h, from, region.x, region.y);
}

} // namespace marumi::atlas
