// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
#pragma once
// The program's command line, read before anything else happens. --help,
// --version and mistakes end the program right there: no window, no lock, no
// settings file, no display needed. Qt's own options (-display, -platform,
// -style ...) are accepted and stay in argv for QApplication.
#include <optional>
#include <string>
#include <string_view>

#include <QString>
#include <QStringList>

namespace marumi::command_line {

struct Outcome {
    std::optional<int> exitStatus; // set: end the program now, with this status
    QString out;                   // for stdout
    QString err;                   // for stderr
    QString display;               // Qt's -display, when given
    QString platform;              // Qt's -platform, when given
    bool quit = false;             // --quit: end the copy that runs instead of starting
};

// `arguments` as main() has them, the program first. Prints nothing.
Outcome read(const QStringList &arguments);

QString usage();

// What main() calls first: prints what read() says, and for a mascot that
// goes on, lets -display and -platform also speak for DISPLAY and
// QT_QPA_PLATFORM, which the start-up checks read before Qt does. Returns the
// exit status when the program is to end now. `quit` (when given) says
// whether --quit asks to end the running copy.
std::optional<int> handle(int argc, char *argv[], bool *quit = nullptr);

} // namespace marumi::command_line
