#include "render/frame.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "render/clock.h"
#include "render/layout.h"

namespace marumi::frame {

Frame frameAt(const Inputs &in)
{
    Frame f;
    const gaze::Point from = gaze::referencePoint(in.leftTwips, in.topTwips, in.twipsX, in.twipsY);
    f.direction = gaze::directionForAngle(gaze::angleToPoint(from.x, from.y, in.pointer.x, in.pointer.y));
    f.blinkCount = gaze::blinkCountAt(in.tick);
    f.blinkFrame = gaze::blinkFrameForCount(f.blinkCount);
    f.face = atlas::faceCell(in.rabbitKind, f.direction, f.blinkFrame);
    f.time = clock::timeText(in.hour, in.minute);
    return f;
}

Changed draw(QImage &picture, const Frame &frame)
{
    Changed changed;
    changed.clock = clock::drawTime(picture, frame.time);

    // The face box as it was, row by row, to tell which rows the new face changed.
    constexpr layout::Box box = layout::kFace;
    const bool inside = picture.format() == QImage::Format_RGB32 && box.x + box.w <= picture.width()
                        && box.y + box.h <= picture.height();
    std::array<std::uint32_t, std::size_t(box.w * box.h)> before;
    auto row = [&](int y) { return reinterpret_cast<const std::uint32_t *>(picture.constScanLine(box.y + y)) + box.x; };
    if (inside)
        for (int y = 0; y < box.h; ++y)
            std::memcpy(&before[std::size_t(y * box.w)], row(y), box.w * sizeof(std::uint32_t));
    if (!atlas::copyTo(picture, box.x, box.y, frame.face))
        return changed;
    if (!inside) {
        changed.faceTop = box.y;
        changed.faceRows = box.h;
        return changed;
    }
    int first = box.h, last = -1;
    for (int y = 0; y < box.h; ++y) {
        if (std::memcmp(&before[std::size_t(y * box.w)], row(y), box.w * sizeof(std::uint32_t)) != 0) {
            first = std::min(first, y);
            last = y;
        }
    }
    changed.faceTop = box.y + first;
    changed.faceRows = last - first + 1;
    return changed;
}

} // namespace marumi::frame
