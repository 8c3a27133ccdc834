// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
#include "app/startup/command_line.h"

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include <QCommandLineParser>

#include "build_info.h"
#include "settings/terminal_text.h"

namespace marumi::command_line {

namespace {

// Stored in Outcome::exitStatus when parsing fails or a stray argument is left over.
constexpr int kMisuse = 2; // as other command-line programs exit on a bad option

// Help and Version end the program with output; Quit only sets Outcome::quit, and parsing goes on.
enum class Request { Help, Version, Quit };

struct OwnOption {
    const char *shortName;
    const char *longName;
    const char *description;
    Request request;
};

// usage() lists the options in this order, and read() checks them in it, so with both -h and -v
// given, help wins.
constexpr OwnOption kOwnOptions[] = {
    {"h", "help", "Show this help and exit.", Request::Help},
    {"v", "version", "Show the version and exit.", Request::Version},
    {"q", "quit", "End the mascot that runs, as its menu's exit does.", Request::Quit},
};

// The options Qt takes out of argv itself (QApplication, QGuiApplication and
// the X11 platform). They are accepted here so that they are no mistake, and
// left for Qt to act on.
struct QtOption {
    const char *name;
    bool takesValue;
};

// Each one is registered only so that the parser does not report it as unknown. takesValue makes
// the parser consume the next argument, so in `-display :1` the `:1` is not taken as a stray
// positional argument.
constexpr QtOption kQtOptions[] = {
    {"display", true},  {"platform", true}, {"platformpluginpath", true}, {"platformtheme", true},
    {"plugin", true},   {"qwindowgeometry", true}, {"qwindowicon", true}, {"qwindowtitle", true},
    {"geometry", true}, {"title", true},    {"icon", true},  {"name", true},     {"visual", true},
    {"session", true},  {"style", true},    {"stylesheet", true}, {"qmljsdebugger", true},
    {"reverse", false}, {"widgetcount", false}, {"sync", false}, {"nograb", false},
    {"dograb", false},  {"testability", false},
};

QString text(const char *s) { return QString::fromUtf8(s); }

} // namespace

QString usage()
{
    QString options;
    // leftJustified pads "  -h, --help" to 18 columns and never cuts it short, so a longer name
    // would push its description right rather than clip it.
    for (const OwnOption &o : kOwnOptions)
        options += QStringLiteral("  -%1, --%2").arg(text(o.shortName), text(o.longName)).leftJustified(18)
                   + text(o.description) + QLatin1Char('\n');
    return QStringLiteral("Usage: %1 [options]\n"
                          "A round rabbit clock that sits above your windows and watches the mouse pointer.\n"
                          "\n"
                          "Options:\n")
               .arg(text(build::kProgram))
           + options
           + QStringLiteral("\n"
                            "Qt's own options, such as -display <display> and -platform <name>, are\n"
                            "passed on to Qt. See %1(1) for the mouse, the settings file and its keys.\n")
                 .arg(text(build::kProgram));
}

Outcome read(const QStringList &arguments)
{
    QCommandLineParser parser;
    // -help and -display as well as --help and --display, as X programs and Qt take them.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Each option object stays paired with its request, so the same object can be passed to
    // isSet() after parsing.
    std::vector<std::pair<QCommandLineOption, Request>> own;
    for (const OwnOption &o : kOwnOptions) {
        own.emplace_back(QCommandLineOption({text(o.shortName), text(o.longName)}, text(o.description)),
                         o.request);
        parser.addOption(own.back().first);
    }
    for (const QtOption &o : kQtOptions) {
        QCommandLineOption option(text(o.name));
        if (o.takesValue)
            option.setValueName(QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }

    Outcome outcome;
    QString mistake;
    // A parse error, such as an unknown option or a missing value, is reported first. Positional
    // arguments are checked only after a clean parse, and only the first one is quoted.
    if (!parser.parse(arguments))
        mistake = parser.errorText();
    else if (!parser.positionalArguments().isEmpty())
        mistake = QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().constFirst());
    if (!mistake.isEmpty()) {
        outcome.exitStatus = kMisuse;
        // The mistake quotes what was typed.
        outcome.err = text(build::kProgram) + QStringLiteral(": ")
                      + QString::fromStdString(printable(mistake.toStdString())) + QLatin1Char('\n')
                      + usage();
        return outcome;
    }
    // Options are visited in kOwnOptions order, so Help or Version returns before Quit is reached:
    // `--quit --help` prints help, exits with 0 and leaves quit false.
    for (const auto &[option, request] : own) {
        if (!parser.isSet(option))
            continue;
        if (request == Request::Quit) {
            outcome.quit = true;
            continue;
        }
        outcome.exitStatus = EXIT_SUCCESS;
        outcome.out = request == Request::Help
                          ? usage()
                          : QStringLiteral("%1 %2\n").arg(text(build::kProgram), text(build::kVersion));
        return outcome;
    }
    // value() is empty for an unset option, which handle() takes as not given. When the option is
    // given twice, the last value counts.
    outcome.display = parser.value(QStringLiteral("display"));
    outcome.platform = parser.value(QStringLiteral("platform"));
    return outcome;
}

std::optional<int> handle(int argc, char *argv[], bool *quit)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const Outcome outcome = read(arguments);
    // Both streams are written every time; an empty string writes nothing, so a normal start
    // prints nothing.
    std::fputs(outcome.out.toLocal8Bit().constData(), stdout);
    std::fputs(outcome.err.toLocal8Bit().constData(), stderr);
    // The exit paths return before display and platform are filled in, so the environment changes
    // only for a mascot that goes on.
    if (!outcome.display.isEmpty())
        qputenv("DISPLAY", outcome.display.toLocal8Bit());
    if (!outcome.platform.isEmpty())
        qputenv("QT_QPA_PLATFORM", outcome.platform.toLocal8Bit());
    // A null `quit` is allowed and is simply not written.
    if (quit)
        *quit = outcome.quit;
    // An empty optional tells main() to go on starting. Otherwise it holds 0 for help or version,
    // or kMisuse for a mistake.
    return outcome.exitStatus;
}

} // namespace marumi::command_line
