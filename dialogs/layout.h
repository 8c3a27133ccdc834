// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
#pragma once
// Pixel layout of the two dialogs: the twips per pixel they take at each
// opening, the font size that follows from it, and where every control goes.
// Plain numbers, so the arithmetic is tested without a window.
#include <cstdint>
#include <span>
#include <string_view>

namespace marumi::dialog_layout {

// Twips per pixel of a logical DPI, as a whole number (halves to even):
// 15 at 96 dpi, 12 at 120, 20 at 72. Each opening takes it afresh.
std::int16_t wholeTwipsPerPixel(double logicalDpi);

// The dialog font size in points for the vertical twips per pixel: ty x 9 / 15,
// rounded down, so the text keeps its size in pixels (9 at 15, 7 at 12, 6 at
// 10, 12 at 20). Never below 1 point, which a font cannot be.
int fontSize(std::int16_t ty);

// The size every control starts with, and the frame caption keeps at every
// resolution.
inline constexpr int kBaseFontSize = 9;

struct Size {
    int width = 0;
    int height = 0;
};

struct Place {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// A control's place in pixels, relative to its container: the form, or for
// the controls inside the frame (Picture1 and the options), the frame's outer
// top-left corner.
struct ControlPlace {
    std::string_view name;
    Place place;
};

// The rabbit settings dialog: client area and placement, in placing order.
inline constexpr Size kRabbitClient{216, 244};
inline constexpr ControlPlace kRabbitPlaces[] = {
    {"Frame1", {16, 16, 184, 180}},
    {"Picture1", {130, 24, 40, 140}},
    {"Option1", {16, 24, 100, 32}},
    {"Option2", {16, 60, 100, 32}},
    {"Option3", {16, 96, 100, 32}},
    {"Option4", {16, 132, 100, 32}},
    {"Command1", {16, 212, 80, 24}},
    {"Command2", {120, 212, 80, 24}},
};

// Where rabbit icon k (1..4) goes inside Picture1: one below the other in
// 34-pixel steps, 2 pixels from the left edge of the picture column.
constexpr Place rabbitIconPlace(int kind) { return {2, 34 * (kind - 1), 32, 32}; }

// The about dialog: client area, placement in placing order, and the icon.
inline constexpr Size kAboutClient{366, 80};
inline constexpr ControlPlace kAboutPlaces[] = {
    {"Label1", {8, 8, 310, 16}},
    {"Label2", {8, 30, 230, 16}},
    {"Label3", {8, 50, 230, 16}},
    {"Command1", {286, 48, 64, 20}},
};
inline constexpr Place kAboutIconPlace{318, 8, 32, 32};

// The place of `name` in `places`; a zero place for an unknown name.
constexpr Place placeOf(std::span<const ControlPlace> places, std::string_view name)
{
    for (const ControlPlace &control : places)
        if (control.name == name)
            return control.place;
    return {};
}

// Top-left of a window of `window` size centred on a screen of `screen` size
// whose top-left is at (screenLeft, screenTop). Halves go up and left.
struct Point {
    int x = 0;
    int y = 0;
};
constexpr Point centred(int screenLeft, int screenTop, Size screen, Size window)
{
    return {screenLeft + (screen.width - window.width) / 2,
            screenTop + (screen.height - window.height) / 2};
}

} // namespace marumi::dialog_layout
