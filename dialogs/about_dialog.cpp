#include "dialogs/about_dialog.h"

#include <QLabel>
#include <QPushButton>

#include "render/atlas.h"

namespace marumi {

const char *const AboutDialog::kTitleLine = "うさぎ時計「まるみ2」 Ver 1.00 for Win95/98";
const char *const AboutDialog::kCopyrightLine = "Copyright (C) 2026 marumi2 developers";
const char *const AboutDialog::kHomePage = "https://example.org/marumi2/";

namespace {
QLabel *makeLabel(const char *name, const char *text, QWidget *parent)
{
    auto *label = new QLabel(QString::fromUtf8(text), parent);
    label->setObjectName(QString::fromUtf8(name));
    // Plain text on one line: no markup, no links, nothing to click.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(false);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}
} // namespace

AboutDialog::AboutDialog()
    : DialogWindow(QStringLiteral("Form2"), QStringLiteral("まるみ2バージョン情報"))
{
    label1_ = makeLabel("Label1", kTitleLine, this);
    label2_ = makeLabel("Label2", kCopyrightLine, this);
    command1_ = makeButton("Command1", QStringLiteral("OK"), this);
    label3_ = makeLabel("Label3", kHomePage, this);
    // OK is the only control that takes the focus.
    command1_->setFocus();
    connect(command1_, &QPushButton::clicked, this, &QWidget::close);

    // Load.
    takeScreenMetrics();
    setClientSize(layout::kAboutClient);

    placeControls(layout::kAboutPlaces);

    setFont(dialogFont(fontSize()));
    for (QWidget *control : {static_cast<QWidget *>(label1_), static_cast<QWidget *>(label2_),
                             static_cast<QWidget *>(label3_), static_cast<QWidget *>(command1_)})
        control->setFont(dialogFont(fontSize()));

    // The icon goes into the form's own picture, after the resize.
    picture().reset(size(), palette().color(QPalette::Window));
    atlas::copyTo(picture().image(), layout::kAboutIconPlace.left, layout::kAboutIconPlace.top,
                  atlas::kAboutIcon);
}

} // namespace marumi
