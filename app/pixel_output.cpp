/*
 * Sends changed rectangles of an RGB32 picture straight into one X window. attach() must come
 * first: it reads the window's depth, the server's byte order, the pixmap format for that depth
 * and the visual's masks, and only when they match the picture's word layout does it keep the
 * connection and make a graphics context. put() then packs the rectangle's rows into rows_ and
 * sends them as one PutImage, followed by a flush. The destructor frees that context only while
 * the connection still works.
 */
#include "app/pixel_output.h"

#include <cstdlib>
#include <cstring>

#include <QImage>

namespace marumi::x11 {

// Every field must match, so a default PixelLayout (all zeros), left so when a reply failed, reads
// as false.
bool readsAsRgb32(const PixelLayout &layout)
{
    return (layout.depth == 24 || layout.depth == 32) && layout.bitsPerPixel == 32
        && layout.scanlinePad == 32 && layout.byteOrder == XCB_IMAGE_ORDER_LSB_FIRST
        && (layout.visualClass == XCB_VISUAL_CLASS_TRUE_COLOR
            || layout.visualClass == XCB_VISUAL_CLASS_DIRECT_COLOR)
        && layout.redMask == 0xff0000u && layout.greenMask == 0x00ff00u && layout.blueMask == 0x0000ffu;
}

PixelOutput::~PixelOutput()
{
    // The connection is Qt's: only what we made on it goes, and only while
    // it still works.
    if (c_ && gc_ != XCB_NONE && !xcb_connection_has_error(c_))
        xcb_free_gc(c_, gc_);
}

bool PixelOutput::attach(xcb_connection_t *c, xcb_window_t window)
{
    // Once attached, it answers true for any arguments without looking again; a bad connection or
    // window before that gives false.
    if (c_ || !c || window == XCB_NONE || xcb_connection_has_error(c))
        return c_ != nullptr;
    // Both requests go out before either reply is waited for.
    const auto geometryCookie = xcb_get_geometry(c, window);
    const auto attributesCookie = xcb_get_window_attributes(c, window);
    xcb_get_geometry_reply_t *geometry = xcb_get_geometry_reply(c, geometryCookie, nullptr);
    xcb_get_window_attributes_reply_t *attributes =
        xcb_get_window_attributes_reply(c, attributesCookie, nullptr);
    PixelLayout layout;
    if (geometry && attributes) {
        const xcb_setup_t *setup = xcb_get_setup(c);
        layout.depth = geometry->depth;
        layout.byteOrder = setup->image_byte_order;
        // The last pixmap format of the window's depth wins; none leaves bitsPerPixel at 0, which
        // fails the check.
        for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f)) {
            if (f.data->depth == layout.depth) {
                layout.bitsPerPixel = f.data->bits_per_pixel;
                layout.scanlinePad = f.data->scanline_pad;
            }
        }
        // The window's visual is looked up in every depth of every screen.
        for (auto s = xcb_setup_roots_iterator(setup); s.rem; xcb_screen_next(&s)) {
            for (auto d = xcb_screen_allowed_depths_iterator(s.data); d.rem; xcb_depth_next(&d)) {
                for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
                    if (v.data->visual_id == attributes->visual) {
                        layout.visualClass = v.data->_class;
                        layout.redMask = v.data->red_mask;
                        layout.greenMask = v.data->green_mask;
                        layout.blueMask = v.data->blue_mask;
                    }
                }
            }
        }
    }
    std::free(geometry);
    std::free(attributes);
    if (!readsAsRgb32(layout))
        return false;
    c_ = c;
    window_ = window;
    depth_ = layout.depth;
    gc_ = xcb_generate_id(c_);
    const std::uint32_t noExposures = 0;
    // With graphics exposures off, requests on this context bring no exposure events back.
    xcb_create_gc(c_, gc_, window_, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
    return true;
}

bool PixelOutput::put(xcb_window_t window, const QImage &picture, const QRect &area)
{
    if (!c_ || window != window_ || picture.format() != QImage::Format_RGB32 || picture.devicePixelRatio() != 1.0
        || !picture.rect().contains(area) || area.isEmpty())
        return false;
    // Rows are packed because the picture's scanlines may be longer than the area; for a 40×3 area
    // rows_ holds 120 words, 480 bytes, reused across calls.
    const std::size_t width = std::size_t(area.width());
    rows_.resize(width * std::size_t(area.height()));
    for (int y = 0; y < area.height(); ++y) {
        const auto *from = reinterpret_cast<const std::uint32_t *>(picture.constScanLine(area.y() + y)) + area.x();
        std::memcpy(&rows_[std::size_t(y) * width], from, width * sizeof(std::uint32_t));
    }
    xcb_put_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, gc_, std::uint16_t(area.width()),
                  std::uint16_t(area.height()), std::int16_t(area.x()), std::int16_t(area.y()), 0,
                  depth_, std::uint32_t(rows_.size() * sizeof(std::uint32_t)),
                  reinterpret_cast<const std::uint8_t *>(rows_.data()));
    // Sends the image now rather than waiting for the next flush.
    xcb_flush(c_);
    return true;
}

} // namespace marumi::x11
