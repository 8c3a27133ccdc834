// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
#pragma once
// The pointer's place as motion records tell it.
//
// The X server can send a client a record of every motion of the pointer
// (RECORD extension, device events, MotionNotify only): whatever moved it, a
// device or a program's warp, and wherever it is, over whichever window and
// whoever grabs it. Each record is the motion event as the server delivers
// it, with the pointer's place on the root window. Nothing but pointer
// motion is selected: no keys, no buttons, no other client's requests.
//
// The server holds records back until it has something to send some client.
// On a busy desktop other clients' replies bring them at once; on a quiet
// one a lone move of the mouse would wait for the next. So the mascot also
// hears device motion, and asks for a reply of its own where the records of
// that motion may be held back: HeldRecords tells when.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

namespace marumi::x11 {

namespace records {
constexpr std::size_t kEventSize = 32;   // a core event
constexpr std::uint8_t kMotionNotify = 6;
constexpr std::uint8_t kGenericEvent = 35; // 32 bytes and 4 * its length field more
constexpr std::size_t kRootX = 20;       // INT16 root-x, then root-y
// What a record reply holds (its category).
constexpr std::uint8_t kFromServer = 0;
constexpr std::uint8_t kStartOfData = 4;
constexpr std::uint8_t kEndOfData = 5;

inline std::uint32_t read(const std::uint8_t *at, std::size_t size, bool swapped)
{
    std::uint8_t bytes[4] = {};
    std::memcpy(bytes, at, size);
    if (swapped)
        for (std::size_t i = 0; i < size / 2; ++i)
            std::swap(bytes[i], bytes[size - 1 - i]);
    if (size == 2) {
        std::uint16_t v;
        std::memcpy(&v, bytes, 2);
        return v;
    }
    std::uint32_t v;
    std::memcpy(&v, bytes, 4);
    return v;
}
} // namespace records

// Whether the server may still hold back records of device motion, from
// what each read of the two connections brought.
class HeldRecords {
public:
    // One read: device motion was reported, and records came.
    void heard(bool reported, bool recordsCame)
    {
        // Records that came unasked tell that other clients keep the server
        // sending: those of the motion follow without our asking. After we
        // asked, the records may be only those we asked for.
        const bool sentUnasked = recordsCame && !asked_;
        asked_ = false;
        if (reported && !sentUnasked)
            held_ = true;
        else if (recordsCame)
            held_ = false;
    }
    // We asked the server for a reply, which brings what it held.
    void asked()
    {
        asked_ = true;
    }
    bool held() const { return held_; }
    // Taken in by a pass that asked: held again only by motion heard after.
    void clear() { held_ = false; }

private:
    bool held_ = false;
    bool asked_ = false;
};

// Where the last motion among the events in `data` (`length` bytes, as the
// body of one record reply holds them) put the pointer, in root-window
// pixels. `swapped`: the events are in the other byte order than ours.
// Returns false, leaving x and y alone, when there is no whole motion event;
// anything else, a cut-off event included, is passed over.
inline bool lastMotion(const std::uint8_t *data, std::size_t length, bool swapped,
                       std::int16_t &x, std::int16_t &y)
{
    using namespace records;
    bool found = false;
    std::size_t at = 0;
    while (data && length - at >= kEventSize) {
        const std::uint8_t *event = data + at;
        const std::uint8_t type = event[0] & 0x7f; // the top bit marks a sent event
        std::size_t size = kEventSize;
        if (type == kGenericEvent) {
            const std::uint64_t more = std::uint64_t(read(event + 4, 4, swapped)) * 4;
            if (more > length - at - kEventSize)
                break;
            size += static_cast<std::size_t>(more);
        } else if (type == kMotionNotify) {
            x = static_cast<std::int16_t>(read(event + kRootX, 2, swapped));
            y = static_cast<std::int16_t>(read(event + kRootX + 2, 2, swapped));
            found = true;
        }
        at += size;
    }
    return found;
}

} // namespace marumi::x11
