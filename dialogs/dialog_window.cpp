// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
#include "dialogs/dialog_window.h"

#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

#include "render/atlas.h"

namespace marumi {

QPushButton *makeButton(const char *name, const QString &caption, QWidget *parent)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromUtf8(name));
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

QFont dialogFont(int pointSize)
{
    QFont font;
    font.setFamilies({QStringLiteral("ＭＳ ゴシック"), QStringLiteral("IPAGothic"),
                      QStringLiteral("IPAゴシック"), QStringLiteral("Noto Sans CJK JP"),
                      QStringLiteral("Noto Sans Mono CJK JP"), QStringLiteral("VL Gothic"),
                      QStringLiteral("TakaoGothic")});
    font.setPointSize(pointSize);
    font.setWeight(QFont::Normal);
    return font;
}

void PersistentImage::reset(QSize size, const QColor &background)
{
    image_ = QImage(size, QImage::Format_RGB32);
    image_.fill(background);
}

void PersistentImage::paint(QWidget *on, const QRect &area) const
{
    if (image_.isNull())
        return;
    QPainter painter(on);
    // One to one, never smoothed: the icons are pixel art.
    painter.drawImage(area, image_, area);
}

PictureBox::PictureBox(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PictureBox::paintEvent(QPaintEvent *event)
{
    picture_.paint(this, event->rect());
}

DialogWindow::DialogWindow(const QString &objectName, const QString &title)
    // A top-level widget of dialog type: only a dialog's window tells the
    // window manager whom it belongs to (WM_TRANSIENT_FOR), which the mascot
    // sets when it opens one; a QDialog would pick the active window itself.
    : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint)
{
    setObjectName(objectName);
    setWindowTitle(title);
    setWindowIcon(atlas::programIcon());
    // Every control starts with the 9-point font; the load then sets the
    // size that keeps the text's pixel size at this screen's resolution.
    setFont(dialogFont(dialog_layout::kBaseFontSize));
}

void DialogWindow::takeScreenMetrics()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    fontSize_ = dialog_layout::fontSize(dialog_layout::wholeTwipsPerPixel(screen->logicalDotsPerInchY()));
}

void DialogWindow::setClientSize(dialog_layout::Size client)
{
    // A Qt widget's size is its client area, so a fixed size gives exactly
    // these pixels whatever frame and caption the window manager adds, and
    // keeps the user from resizing.
    setFixedSize(client.width, client.height);
    centre();
}

void DialogWindow::placeControls(std::span<const dialog_layout::ControlPlace> places)
{
    for (const dialog_layout::ControlPlace &control : places) {
        const dialog_layout::Place &at = control.place;
        findChild<QWidget *>(QString::fromUtf8(control.name.data(), qsizetype(control.name.size())))
            ->setGeometry(at.left, at.top, at.width, at.height);
    }
}

void DialogWindow::centre()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QRect area = screen->geometry();
    // Before the window manager has framed the window its frame is unknown;
    // the window is centred again once it is (see event()).
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    const dialog_layout::Size outer{width() + frame.left() + frame.right(),
                             height() + frame.top() + frame.bottom()};
    const dialog_layout::Point at =
        dialog_layout::centred(area.left(), area.top(), {area.width(), area.height()}, outer);
    move(at.x, at.y);
}

bool DialogWindow::event(QEvent *event)
{
    // Read the type first: the base handler may delete this window (a
    // deferred delete after close), and then no member may be touched.
    const QEvent::Type type = event->type();
    const bool handled = QWidget::event(event);
    if ((type == QEvent::Move || type == QEvent::Show) && !centredWithFrame_ && isVisible()
        && windowHandle() && !windowHandle()->frameMargins().isNull()) {
        centredWithFrame_ = true;
        centre();
    }
    return handled;
}

void DialogWindow::keyPressEvent(QKeyEvent *event)
{
    // A button that is neither default nor auto-default passes Enter on to
    // its dialog. The focused push button takes it, as a click; elsewhere
    // (an option, or no focus) Enter does nothing, and neither does Escape.
    const int key = event->key();
    auto *button = qobject_cast<QPushButton *>(focusWidget());
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && button && button->isEnabled()
        && !event->isAutoRepeat()) {
        button->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void DialogWindow::paintEvent(QPaintEvent *event)
{
    picture_.paint(this, event->rect());
}

} // namespace marumi
