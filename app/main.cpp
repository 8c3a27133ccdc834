// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
// marumi2: a rabbit clock that sits on the desktop.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <QApplication>
#include <xcb/xcb.h>

#include "app/command_line.h"
#include "app/mascot.h"
#include "app/process_settings.h"
#include "app/single_instance.h"
#include "dialogs/about_dialog.h"
#include "dialogs/rabbit_dialog.h"
#include "i18n/language.h"
#include "settings/settings.h"

namespace {

// Picks the window system before Qt does, so that a missing display ends the
// program with one clear line instead of an abort. On a Wayland session the
// mascot runs through XWayland: a Wayland client may neither place its own
// window nor see the pointer outside it.
bool chooseDisplay()
{
    QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    const QByteArray display = qgetenv("DISPLAY");
    // Desktops often ask every Qt program for Wayland; XWayland serves us better.
    if (platform.isEmpty() || platform.startsWith("wayland")) {
        if (display.isEmpty()) {
            std::fprintf(stderr, "marumi2: no X display (DISPLAY is not set); "
                                 "on Wayland it needs XWayland\n");
            return false;
        }
        platform = "xcb";
        qputenv("QT_QPA_PLATFORM", platform);
    }
    if (platform.startsWith("xcb")) {
        xcb_connection_t *c = xcb_connect(nullptr, nullptr);
        const bool ok = xcb_connection_has_error(c) == 0;
        xcb_disconnect(c);
        if (!ok) {
            std::fprintf(stderr, "marumi2: cannot open display \"%s\"\n", display.constData());
            return false;
        }
    }
    return true;
}

// The display Qt is going to open: the -display argument (Qt takes
// --display too), else $DISPLAY.
std::string displayName(int argc, char *argv[])
{
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-display" || arg == "--display")
            return argv[i + 1];
    }
    const char *display = std::getenv("DISPLAY");
    return display ? display : "";
}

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
    if (const std::optional<int> status = marumi::command_line::handle(argc, argv))
        return *status;

    // A second copy leaves at once, saying where the first one shows,
    // before any window and before the settings file is touched.
    const std::string display = displayName(argc, argv);
    marumi::SingleInstance instance;
    if (instance.state() == marumi::SingleInstance::State::HeldByOther) {
        const std::string running = instance.holderDisplay();
        if (running.empty())
            std::fprintf(stderr, "marumi2: already running\n");
        else if (running == display)
            std::fprintf(stderr, "marumi2: already running on display %s\n", running.c_str());
        else
            std::fprintf(stderr, "marumi2: already running on another display, %s\n", running.c_str());
        return EXIT_SUCCESS;
    }
    if (instance.state() == marumi::SingleInstance::State::Unavailable)
        std::fprintf(stderr, "marumi2: no private folder for the single-copy lock; "
                             "not checking for another copy\n");
    instance.recordDisplay(display);

    if (!chooseDisplay())
        return EXIT_FAILURE;
    marumi::leaveOutUnusedServices();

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
    return app.exec();
}
