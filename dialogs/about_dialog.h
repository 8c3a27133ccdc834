// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
#pragma once
// The version information dialog: the program's title line, copyright, the
// home page, the about icon, and OK.
#include "dialogs/dialog_window.h"

class QLabel;
class QPushButton;

namespace marumi {

class AboutDialog : public DialogWindow {
    Q_OBJECT
public:
    // Does the whole load: layout, placement, fonts and the icon. The caller
    // shows it. The first form shows the home page the program was built
    // with (-DMARUMI2_HOMEPAGE); `homePage` stands in for it.
    AboutDialog();
    explicit AboutDialog(const QString &homePage);

    static const char *const kTitleLine;
    static const char *const kCopyrightLine;

    // The first line: the title and version, in the language shown.
    static QString titleLine();
    // The third line where there is no home page: what a bug report needs,
    // the program's version and the Qt it runs on.
    static QString versionLine();

private:
    QLabel *titleLabel_ = nullptr;
    QLabel *copyrightLabel_ = nullptr;
    QLabel *linkLabel_ = nullptr;
    QPushButton *okButton_ = nullptr;
};

} // namespace marumi
