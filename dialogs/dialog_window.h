// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
#pragma once
// What the two dialogs share: a fixed-size top-level window with a caption
// bar and a close button only, the program icon and font, centred on the
// screen, modeless, laid out in pixels at load. Whoever opens one may make
// it transient for a window of its own (the mascot does, to stay under it).
#include <span>

#include <QImage>
#include <QWidget>

#include "dialogs/layout.h"

class QPushButton;

namespace marumi {

// A dialog button named `name`. Neither button of either dialog answers
// Enter or Escape on the dialog's behalf; Enter presses only the button that
// holds the focus (see DialogWindow::keyPressEvent).
QPushButton *makeButton(const char *name, const QString &caption, QWidget *parent);

// The dialogs' font at `pointSize`: "ＭＳ ゴシック" first, then Japanese
// fonts found on Linux desktops, so no caption falls back to empty boxes.
QFont dialogFont(int pointSize);

// A picture a widget keeps and shows: drawn once, shown on every
// repaint, so it survives being covered and uncovered.
class PersistentImage {
public:
    QImage &image() { return image_; }
    const QImage &image() const { return image_; }

    // A fresh picture of `size`, all in `background`.
    void reset(QSize size, const QColor &background);

    void paint(QWidget *on, const QRect &area) const;

private:
    QImage image_;
};

// A picture column: a borderless box that shows its persistent image.
// Q_OBJECT so that qobject_cast and findChild tell it from other widgets.
class PictureBox : public QWidget {
    Q_OBJECT
public:
    explicit PictureBox(QWidget *parent);
    PersistentImage &picture() { return picture_; }
    const PersistentImage &picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    PersistentImage picture_;
};

class DialogWindow : public QWidget {
public:
    DialogWindow(const QString &objectName, const QString &title);

    // The font size taken at load.
    int fontSize() const { return fontSize_; }

    // The form's persistent image (empty when the form draws nothing).
    const QImage &image() const { return picture_.image(); }

protected:
    // Steps of the load that both dialogs share: twips per pixel and font
    // size, then a client area of exactly `client` pixels, centred.
    void takeScreenMetrics();
    void setClientSize(dialog_layout::Size client);
    // Puts each named control of the form at its place.
    void placeControls(std::span<const dialog_layout::ControlPlace> places);

    PersistentImage &picture() { return picture_; }

    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void centre();

    int fontSize_ = dialog_layout::kBaseFontSize;
    PersistentImage picture_;
    bool centredWithFrame_ = false;
};

} // namespace marumi
