#pragma once
// Puts changed pixels of the mascot's picture straight into its window, on
// Qt's own connection (so in order with everything Qt sends), as one
// PutImage of just the rectangle. Qt's backing store flush sends the same
// pixels but sets and clears a clip on its graphics context and builds
// regions and images around them at every flush; for a few rows of a face
// that is most of a pass's work.
//
// Only where the window's pixels are laid out exactly as the picture's
// (32-bit 0x00RRGGBB words, least significant byte first) and the picture is
// the window's size in the server's pixels; elsewhere put() says no and the
// caller flushes through Qt. The caller brings the backing store up to date
// before Qt shows it again at an expose, so that Qt shows the same pixels.
#include <cstdint>
#include <vector>

#include <QRect>
#include <xcb/xcb.h>

class QImage;

namespace marumi::x11 {

// Whether pixels of a window with this layout read the same as a
// Format_RGB32 picture's.
struct PixelLayout {
    std::uint8_t depth = 0;
    std::uint8_t bitsPerPixel = 0;
    std::uint8_t scanlinePad = 0;
    std::uint8_t byteOrder = 0; // XCB_IMAGE_ORDER_*
    std::uint8_t visualClass = 0; // XCB_VISUAL_CLASS_*
    std::uint32_t redMask = 0, greenMask = 0, blueMask = 0;
};
bool readsAsRgb32(const PixelLayout &layout);

class PixelOutput {
public:
    PixelOutput() = default;
    ~PixelOutput();
    PixelOutput(const PixelOutput &) = delete;
    PixelOutput &operator=(const PixelOutput &) = delete;

    // Looks at `window` on `c` (Qt's connection) once: two round trips.
    // Returns whether put() will put.
    bool attach(xcb_connection_t *c, xcb_window_t window);
    bool attached() const { return c_ != nullptr; }

    // Puts `area` of `picture` at the same place in `window` and flushes.
    // False, with nothing sent, when not attached to that window (Qt may
    // have made the window anew) or the picture is not laid out for it.
    bool put(xcb_window_t window, const QImage &picture, const QRect &area);

private:
    xcb_connection_t *c_ = nullptr;
    xcb_window_t window_ = XCB_NONE;
    xcb_gcontext_t gc_ = XCB_NONE;
    std::uint8_t depth_ = 0;
    std::vector<std::uint32_t> rows_; // the rectangle's rows, packed
};

} // namespace marumi::x11
