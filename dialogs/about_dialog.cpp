// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
#include "dialogs/about_dialog.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>

#include "build_info.h"
#include "render/atlas.h"

namespace marumi {

const char *const AboutDialog::kTitleLine =
    QT_TRANSLATE_NOOP("AboutDialog", "うさぎ時計「まるみ2」 Ver 1.00 for Win95/98");
const char *const AboutDialog::kCopyrightLine = "Copyright (C) 2026 marumi2 developers";

QString AboutDialog::titleLine()
{
    // The Japanese line stands as it was first written; a translation names
    // this build's version where it has a %1.
    const QString line = QCoreApplication::translate("AboutDialog", kTitleLine);
    return line.contains(QLatin1String("%1")) ? line.arg(QString::fromUtf8(build::kVersion)) : line;
}

QString AboutDialog::versionLine()
{
    // A title that names this build's version already (the English one
    // does) is not repeated under it: the line gives the Qt it runs on.
    if (titleLine().contains(QString::fromUtf8(build::kVersion)))
        return QStringLiteral("Qt %1").arg(QString::fromUtf8(qVersion()));
    return QStringLiteral("%1 %2 (Qt %3)")
        .arg(QString::fromUtf8(build::kProgram), QString::fromUtf8(build::kVersion), QString::fromUtf8(qVersion()));
}

namespace {
QLabel *makeLabel(const char *name, const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QString::fromUtf8(name));
    // Plain text on one line: no markup, and nothing to click but a link.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(false);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

// Makes the label a link to `address` that opens in the user's browser.
// Needs the label's final font and width: an address too long for the line
// is shortened in the middle on screen, while the link keeps all of it.
void showLink(QLabel *label, const QString &address)
{
    const QString shown = label->fontMetrics().elidedText(address, Qt::ElideMiddle, label->width());
    label->setTextFormat(Qt::RichText);
    label->setText(QStringLiteral("<a href=\"%1\">%2</a>").arg(address.toHtmlEscaped(), shown.toHtmlEscaped()));
    label->setToolTip(address);
    // By mouse only: OK stays the one control that takes the focus.
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    label->setOpenExternalLinks(true);
}
} // namespace

AboutDialog::AboutDialog() : AboutDialog(QString::fromUtf8(build::kHomePage)) {}

AboutDialog::AboutDialog(const QString &homePage)
    : DialogWindow(QStringLiteral("Form2"), QCoreApplication::translate("AboutDialog", "まるみ2バージョン情報"))
{
    titleLabel_ = makeLabel("Label1", titleLine(), this);
    copyrightLabel_ = makeLabel("Label2", QString::fromUtf8(kCopyrightLine), this);
    okButton_ = makeButton("Command1", QStringLiteral("OK"), this);
    linkLabel_ = makeLabel("Label3", homePage.isEmpty() ? versionLine() : homePage, this);
    // OK is the only control that takes the focus.
    okButton_->setFocus();
    connect(okButton_, &QPushButton::clicked, this, &QWidget::close);

    // Load.
    takeScreenMetrics();
    setClientSize(dialog_layout::kAboutClient);

    placeControls(dialog_layout::kAboutPlaces);

    setFont(dialogFont(fontSize()));
    for (QWidget *control : {static_cast<QWidget *>(titleLabel_), static_cast<QWidget *>(copyrightLabel_),
                             static_cast<QWidget *>(linkLabel_), static_cast<QWidget *>(okButton_)})
        control->setFont(dialogFont(fontSize()));
    if (!homePage.isEmpty())
        showLink(linkLabel_, homePage);

    // The icon goes into the form's own picture, after the resize.
    picture().reset(size(), palette().color(QPalette::Window));
    atlas::copyTo(picture().image(), dialog_layout::kAboutIconPlace.left, dialog_layout::kAboutIconPlace.top,
                  atlas::kAboutIcon);
}

} // namespace marumi
