// marumi2: a rabbit clock that sits on the desktop.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <QApplication>
#include <xcb/xcb.h>

#include "app/command_line.h"
#include "app/mascot_window.h"
#include "app/process_settings.h"
#include "app/running_copy.h"
#include "app/single_instance.h"
#include "dialogs/about_dialog.h"
#include "dialogs/rabbit_dialog.h"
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

} // namespace

int main(int argc, char *argv[])
{
    bool quit = false;
    if (const std::optional<int> status = marumi::command_line::handle(argc, argv, &quit))
        return *status;

    // A second copy leaves at once, having the first one show itself, before
    // any window and before the settings file is touched; --quit ends the
    // first one.
    const std::string display = displayName(argc, argv);
    marumi::SingleInstance instance;
    if (instance.state() == marumi::SingleInstance::State::HeldByOther || quit)
        return marumi::running_copy::answerLaterStart(instance, display, quit);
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
    // The mascot is a tool window; closing a dialog must never end the program.
    QApplication::setQuitOnLastWindowClosed(false);

    const marumi::settings::Settings settings;
    settings.removeLeftoverTemporaries();
    marumi::MascotWindow mascot(settings, QByteArray::fromStdString(display));
    mascot.makeRabbitDialog = [&] {
        auto *dialog = new marumi::RabbitDialog(mascot.rabbitKind(), settings);
        QObject::connect(dialog, &marumi::RabbitDialog::kindChosen, &mascot, &marumi::MascotWindow::setRabbitKind);
        return dialog;
    };
    mascot.makeAboutDialog = [] { return new marumi::AboutDialog; };
    mascot.load();
    marumi::running_copy::Listener requests(instance.lockFile().parent_path());
    QObject::connect(&requests, &marumi::running_copy::Listener::showAsked, &mascot,
                     &marumi::MascotWindow::bringToFront);
    QObject::connect(&requests, &marumi::running_copy::Listener::quitAsked, &mascot,
                     &marumi::MascotWindow::unload);
    return app.exec();
}
