#pragma once
// Program-wide state, shared by the mascot window and the dialogs.
#include <cstdint>

namespace marumi {

struct Module1 {
    std::int16_t intTwipsX = 15;   // twips per pixel, rounded
    std::int16_t intTwipsY = 15;
    std::int16_t intUshu = 1;      // rabbit kind, 1..4 (a hand-edited file may hold others)
    // Screen width stored at the previous start. 32 bits: 16 would overflow on
    // any screen wider than 2184 pixels at 96 dpi.
    std::int32_t intSavedSX = 0;
    std::int16_t intBlinkCount = 0; // 1..53 after each rabbit pass
    std::int16_t intBlinkFrame = 0; // 0 open, 1 half closed, 2 closed
};

} // namespace marumi
