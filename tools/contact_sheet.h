#pragma once
// A review picture of everything in the atlas, enlarged and labelled, so the
// art can be judged without a pixel editor.
#include <QImage>

namespace marumi::art {

// Needs a QGuiApplication for the label font.
QImage contactSheet(const QImage &atlas, const QImage &programIcon);

} // namespace marumi::art
