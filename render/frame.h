// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
#pragma once
// What the mascot shows at a tick of its 125 ms grid: one pure function of
// the tick's number, the pointer, the window's place, the rabbit kind and the
// local time. The window draws what it returns and nothing else, so whether
// a tick can change the picture is a question about this function alone.
#include <cstdint>
#include <string>

#include <QImage>

#include "render/atlas.h"
#include "render/gaze.h"

namespace marumi::frame {

struct Inputs {
    std::int64_t tick = 0;     // grid number; 0 is the first picture at start
    gaze::Point pointer;       // screen pixels
    double leftTwips = 0;      // the window's place, as the program keeps it
    double topTwips = 0;
    int twipsX = 15;           // twips per pixel, whole
    int twipsY = 15;
    int rabbitKind = 1;        // 1..4; others draw whatever lies there, or nothing
    int hour = 0;              // local time
    int minute = 0;
};

struct Frame {
    int direction = 0;         // 0..7, clockwise from above
    int blinkCount = 1;        // 1..53
    int blinkFrame = 0;        // 0 open, 1 half closed, 2 closed
    atlas::Region face{};      // the face cell shown
    std::string time;          // four digits, "HHMM"

    bool operator==(const Frame &) const = default;
};

Frame frameAt(const Inputs &in);

// Which parts of the window a drawing changed: the clock, and the rows of
// the face box that differ from before (a blink changes only the eyes' rows,
// and only those need to go to the screen).
struct Changed {
    bool clock = false;
    int faceTop = 0;  // picture row of the first changed face row
    int faceRows = 0; // 0: the face did not change
    bool face() const { return faceRows > 0; }
};

// Draws `frame` into the window's picture: the clock first, then the face.
// `shown`, when given, is the frame the picture shows already: a part that
// is the same there is neither drawn nor compared again.
Changed draw(QImage &picture, const Frame &frame, const Frame *shown = nullptr);

} // namespace marumi::frame
