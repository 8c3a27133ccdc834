// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
#pragma once
// A review picture of everything in the atlas, enlarged and labelled, so the
// art can be judged without a pixel editor.
#include <map>

#include <QImage>

namespace marumi::art {

// `themeIcons` as Assets has them, size to picture. Needs a QGuiApplication
// for the label font.
QImage contactSheet(const QImage &atlas, const std::map<int, QImage> &themeIcons);

} // namespace marumi::art
