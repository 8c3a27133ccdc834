// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
// The copy between pictures laid out like the atlas. Apart from the rest of
// the atlas code, so the asset generator, which makes the atlas, can copy
// with it too.
#include "render/atlas.h"
#include "render/blit.h"

namespace marumi::atlas {

bool holdsPixelsAsAtlas(const QImage &image)
{
    const auto format = image.format();
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32
           || format == QImage::Format_ARGB32_Premultiplied;
}

bool copyTo(QImage &target, std::int64_t dx, std::int64_t dy, const QImage &source, const Region &region,
            ChangedRows *changed)
{
    if (changed)
        *changed = {};
    if (!holdsPixelsAsAtlas(source) || !holdsPixelsAsAtlas(target)) // a null picture holds none
        return false;
    PixelView to{reinterpret_cast<std::uint32_t *>(target.bits()), target.width(),
                 target.height(), target.bytesPerLine() / 4};
    ConstPixelView from{reinterpret_cast<const std::uint32_t *>(source.constBits()), source.width(),
                        source.height(), source.bytesPerLine() / 4};
    return copyRect(to, dx, dy, region.w, region.h, from, region.x, region.y, changed);
}

} // namespace marumi::atlas
