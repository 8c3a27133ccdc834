// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
#include "dialogs/rabbit_dialog.h"

#include <algorithm>

#include <QCoreApplication>
#include <QGroupBox>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>

#include "render/atlas.h"

namespace marumi {

namespace {
// Option k - 1 chooses rabbit kind k.
constexpr const char *kOptionCaptions[RabbitDialog::kKinds] = {
    QT_TRANSLATE_NOOP("RabbitDialog", "ゆきちゃん(&Y)"), QT_TRANSLATE_NOOP("RabbitDialog", "ろみちゃん(&R)"),
    QT_TRANSLATE_NOOP("RabbitDialog", "ココくん(&C)"), QT_TRANSLATE_NOOP("RabbitDialog", "はなちゃん(&H)")};

QString translated(const char *text)
{
    return QCoreApplication::translate("RabbitDialog", text);
}

// The option marks at their 96 dpi size in pixels at every resolution. The
// dialog keeps its pixel layout when the DPI grows, and only the font gets
// smaller to keep the captions' pixel size; a mark scaled up with the DPI
// would push the captions out of their 100-pixel boxes.
class PixelMarksStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption *option,
                    const QWidget *widget) const override
    {
        const int value = QProxyStyle::pixelMetric(metric, option, widget);
        switch (metric) {
        case PM_ExclusiveIndicatorWidth:
        case PM_ExclusiveIndicatorHeight:
        case PM_RadioButtonLabelSpacing: {
            const qreal dpi = widget ? widget->logicalDpiY() : 96;
            return dpi > 96 ? qRound(value * 96 / dpi) : value;
        }
        default:
            return value;
        }
    }
};

// The colour a control's container shows behind it. A borderless picture
// box has the colour of the frame it sits in, so only its icons stand out.
QColor colourBehind(const QWidget *control)
{
    QWidget *container = control->parentWidget();
    QImage behind(container->size(), QImage::Format_RGB32);
    behind.fill(container->palette().color(QPalette::Window));
    container->render(&behind, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    return behind.pixelColor(control->geometry().center());
}
} // namespace

RabbitDialog::RabbitDialog(std::int16_t kind, const settings::Settings &settings)
    : DialogWindow(QStringLiteral("Form3"), QCoreApplication::translate("RabbitDialog", "うさぎの設定")),
      kind_(kind), settings_(settings)
{
    // The controls. The options share the frame, which makes
    // them one group: choosing one clears the others, and none is chosen yet.
    frame_ = new QGroupBox(QCoreApplication::translate("RabbitDialog", "うさぎの設定"), this);
    frame_->setObjectName(QStringLiteral("Frame1"));
    frame_->setFont(font()); // keeps 9 points whatever the form gets
    okButton_ = makeButton("Command1", QStringLiteral("OK"), this);
    cancelButton_ = makeButton("Command2", QCoreApplication::translate("RabbitDialog", "キャンセル"), this);
    for (int k = 1; k <= kKinds; ++k) {
        auto *option = new QRadioButton(translated(kOptionCaptions[k - 1]), frame_);
        option->setObjectName(QStringLiteral("Option%1").arg(k));
        options_[k - 1] = option;
    }
    auto *marks = new PixelMarksStyle;
    marks->setParent(this);
    for (QRadioButton *option : options_)
        option->setStyle(marks);
    icons_ = new PictureBox(frame_);
    icons_->setObjectName(QStringLiteral("Picture1"));
    icons_->setFocusPolicy(Qt::NoFocus);

    // The frame takes no focus, so OK is first in line and holds the focus
    // when the dialog opens.
    setTabOrder(okButton_, cancelButton_);
    setTabOrder(cancelButton_, options_[0]);
    for (int k = 1; k < kKinds; ++k)
        setTabOrder(options_[k - 1], options_[k]);
    okButton_->setFocus();

    connect(okButton_, &QPushButton::clicked, this, &RabbitDialog::accept);
    connect(cancelButton_, &QPushButton::clicked, this, &QWidget::close);

    // Load.
    takeScreenMetrics();
    setClientSize(dialog_layout::kRabbitClient);

    for (int k = 1; k <= kKinds; ++k)
        if (kind_ == k)
            options_[k - 1]->setChecked(true);
    keepTabStopAtChecked();
    for (QRadioButton *option : options_)
        connect(option, &QRadioButton::toggled, this, &RabbitDialog::keepTabStopAtChecked);

    // Controls inside the frame are placed from the frame's outer corner,
    // which is where a Qt group box measures its children from too.
    placeControls(dialog_layout::kRabbitPlaces);

    const QFont textFont = dialogFont(fontSize());
    setFont(textFont);
    for (QRadioButton *option : options_)
        option->setFont(textFont);
    okButton_->setFont(textFont);
    cancelButton_->setFont(textFont);

    // The icons go in once the picture column has its final size.
    icons_->picture().reset(icons_->size(), colourBehind(icons_));
    for (int k = 1; k <= kKinds; ++k) {
        const dialog_layout::Place at = dialog_layout::rabbitIconPlace(k);
        atlas::copyTo(icons_->picture().image(), at.left, at.top, atlas::rabbitIcon(k));
    }
}

void RabbitDialog::keepTabStopAtChecked()
{
    // Tab enters the option group at the checked option and leaves it at
    // the next tab stop; the arrow keys move inside the group. With none
    // checked, every option stays a stop, so Tab lands on the first (or,
    // backwards, the last) and the group takes over from there.
    const bool anyChecked =
        std::any_of(options_.begin(), options_.end(), [](const QRadioButton *o) { return o->isChecked(); });
    for (QRadioButton *option : options_)
        option->setFocusPolicy(!anyChecked || option->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
}

void RabbitDialog::accept()
{
    for (int k = 1; k <= kKinds; ++k)
        if (options_[k - 1]->isChecked())
            kind_ = std::int16_t(k);
    // Written even when nothing changed, and an out-of-range kind that no
    // option stands for goes back as it was read.
    settings_.setRabbitKind(kind_);
    emit kindChosen(kind_);
    close();
}

} // namespace marumi
