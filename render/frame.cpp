// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
#include "render/frame.h"

#include "render/clock.h"
#include "render/layout.h"

namespace marumi::frame {

Frame frameAt(const Inputs &in)
{
    Frame f;
    // The pointer's angle from the gaze pixel picks one of eight directions, and the tick's place
    // in the blink cycle picks the eye frame; these and the rabbit kind choose the face cell.
    const gaze::Point from = gaze::referencePoint(in.leftTwips, in.topTwips, in.twipsX, in.twipsY);
    f.direction = gaze::directionForAngle(gaze::angleToPoint(from.x, from.y, in.pointer.x, in.pointer.y));
    f.blinkCount = gaze::blinkCountAt(in.tick);
    f.blinkFrame = gaze::blinkFrameForCount(f.blinkCount);
    f.face = atlas::faceCell(in.rabbitKind, f.direction, f.blinkFrame);
    f.time = clock::timeText(in.hour, in.minute);
    return f;
}

Changed draw(QImage &picture, const Frame &frame, const Frame *shown)
{
    Changed changed;
    // The clock is drawn only when its digits differ from the shown frame's.
    if (!shown || shown->time != frame.time)
        changed.clock = clock::drawTime(picture, frame.time);
    ChangedRows rows;
    // faceTop and faceRows stay 0 when the face is skipped or its pixels already match.
    if ((!shown || shown->face != frame.face)
        && atlas::copyTo(picture, layout::kFace.x, layout::kFace.y, frame.face, &rows)) {
        changed.faceTop = int(rows.first);
        changed.faceRows = int(rows.count);
    }
    return changed;
}

} // namespace marumi::frame
