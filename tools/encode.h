// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
#pragma once
// File formats written by the generator. The atlas BMP is written field by
// field rather than through an image library so that every header value is
// the one the program and its tests expect, and the bytes never change from
// one run to the next.
#include <vector>

#include <QByteArray>
#include <QImage>

namespace marumi::art {

// Palette order: black at 0, white at 1, then every other colour of the
// picture in ascending 0xRRGGBB order; unused entries stay black. Throws
// std::runtime_error when the picture has more than 256 colours.
std::vector<QRgb> atlasPalette(const QImage &image);

// 8-bit, bottom-up, uncompressed BMP with a 256-entry palette.
QByteArray encodeBmp8(const QImage &image);

// Indexed PNG; transparent pixels share index 0.
QByteArray encodeIndexedPng(const QImage &argb);

} // namespace marumi::art
