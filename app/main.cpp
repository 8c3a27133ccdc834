// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
// marumi2: a rabbit clock that sits on the desktop.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <optional>

#include <QApplication>

#include "app/startup/command_line.h"
#include "app/startup/desktop_notice.h"
#include "app/startup/display_check.h"
#include "app/clock_watch.h"
#include "app/mascot.h"
#include "app/startup/process_settings.h"
#include "app/startup/qt_messages.h"
#include "app/one_copy/one_copy.h"
#include "app/one_copy/running_copy.h"
#include "dialogs/about_dialog.h"
#include "dialogs/rabbit_dialog.h"
#include "i18n/language.h"
#include "settings/settings.h"

namespace {

// Japanese where the user's languages put it first and in the C locale,
// English everywhere else. Before any window, which takes its texts once.
void speakTheUsersLanguage(QApplication &app)
{
    const marumi::language::Language language = marumi::language::choose(marumi::language::fromEnvironment());
    if (!marumi::language::install(app, language))
        std::fprintf(stderr, "marumi2: the English translation is missing; staying with Japanese\n");
}

} // namespace

int main(int argc, char *argv[])
{
    // A write to a display server that has just died would end the program
    // by SIGPIPE, status 141 and no word; ignored, the write fails, the
    // connection reports the error, and the program ends as it does for
    // any lost display.
    std::signal(SIGPIPE, SIG_IGN);
    marumi::qt_messages::escapeControlCharacters();
    bool quit = false;
    if (const std::optional<int> status = marumi::command_line::handle(argc, argv, &quit))
        return *status;

    // The display Qt opens: -display, the last one as Qt takes it, has been
    // put into DISPLAY.
    const char *displayVariable = std::getenv("DISPLAY");
    const std::string display = displayVariable ? displayVariable : "";

    // A second copy leaves at once, having the first one show itself; --quit
    // ends the first one.
    if (const std::optional<int> status = marumi::one_copy::answerIfRunning(display, quit))
        return *status;
    // Refused before anything is written: a display or platform the mascot
    // cannot show on.
    if (const std::optional<std::string> refusal = marumi::display_check::choose(argc, argv)) {
        std::fprintf(stderr, "marumi2: %s\n", refusal->c_str());
        std::fflush(stderr);
        if (display.empty()) // a session without X: Wayland alone, started from its menu
            marumi::desktop_notice::tell(
                argc, argv, QStringLiteral("marumi2 cannot start"),
                QStringLiteral("It shows on X11 only, and this session has no X display. On Wayland it "
                               "needs XWayland: install the package xwayland, or log in to a session "
                               "with X11."));
        // The try of a display that never answered may still wait on its
        // thread, inside the X libraries; their exit handlers must not run
        // under it. Nothing has been made yet that needs an ending.
        std::_Exit(EXIT_FAILURE);
    }
    marumi::SingleInstance instance;
    if (const std::optional<int> status = marumi::one_copy::take(instance, display))
        return *status;
    marumi::leaveOutUnusedServices();
    marumi::reloadTimeZone(); // before the toolkit's threads, and before the C library reads the zone

    marumi::chooseScreenScaling();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("marumi2"));
    QApplication::setDesktopFileName(QStringLiteral("marumi2"));
    speakTheUsersLanguage(app);
    // The mascot is a tool window; closing a dialog must never end the program.
    QApplication::setQuitOnLastWindowClosed(false);

    const marumi::settings::Settings settings;
    settings.removeLeftoverTemporaries();
    marumi::Mascot mascot(settings, QByteArray::fromStdString(display));
    marumi::MascotWindow &window = mascot.window();
    window.makeRabbitDialog = [&] {
        auto *dialog = new marumi::RabbitDialog(window.rabbitKind(), settings);
        QObject::connect(dialog, &marumi::RabbitDialog::kindChosen, &window, &marumi::MascotWindow::setRabbitKind);
        return dialog;
    };
    window.makeAboutDialog = [] { return new marumi::AboutDialog; };
    mascot.start();
    marumi::one_copy::keepTheLock(instance, &window, [&window] { window.unload(); });
    marumi::running_copy::Listener requests(instance.lockFile().parent_path());
    QObject::connect(&requests, &marumi::running_copy::Listener::showAsked, &window,
                     &marumi::MascotWindow::bringToFront);
    QObject::connect(&requests, &marumi::running_copy::Listener::quitAsked, &window,
                     &marumi::MascotWindow::unload);
    return app.exec();
}
