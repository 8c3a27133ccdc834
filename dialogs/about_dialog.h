#pragma once
// The version information dialog: the program's title line, copyright and
// home page, the about icon, and OK.
#include "dialogs/dialog_window.h"

class QLabel;
class QPushButton;

namespace marumi {

class AboutDialog : public DialogWindow {
    Q_OBJECT
public:
    // Does the whole load: layout, placement, fonts and the icon. The caller
    // shows it.
    AboutDialog();

    static const char *const kTitleLine;
    static const char *const kCopyrightLine;
    static const char *const kHomePage;

private:
    QLabel *label1_ = nullptr;
    QLabel *label2_ = nullptr;
    QLabel *label3_ = nullptr;
    QPushButton *command1_ = nullptr;
};

} // namespace marumi
