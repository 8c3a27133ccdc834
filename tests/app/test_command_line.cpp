// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
// The command line: what each argument list leads to, before any window,
// lock or settings file. Qt's own options must pass untouched.
#include <QTest>

#include "app/startup/command_line.h"
#include "settings/terminal_text.h"
#include "build_info.h"

using namespace marumi;

namespace {
// outcome() compares exitStatus.value_or(kGoOn), so an empty exit status, meaning the program goes
// on, equals this value in the table.
constexpr int kGoOn = -1; // in the table: the mascot starts
}

class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    void outcome_data();
    void outcome();
    void qtDisplayAndPlatformAreKept();
    void usageNamesEveryOption();
    void printable_data();
    void printable();
    void quitGoesOnToTheRunningCopy();
};

// Each row gives the arguments after the program name and what the reading must produce. Status 0
// is for help and version, 2 for any mistake, and kGoOn for a run that starts.
void TestCommandLine::outcome_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("firstErrorLine");

    // The expected texts come from the same usage() and build version the parser uses, so wording
    // changes do not break the rows.
    const QString usage = command_line::usage();
    const QString version = QStringLiteral("marumi2 %1\n").arg(QString::fromUtf8(build::kVersion));
    QTest::newRow("nothing") << QStringList{} << kGoOn << QString() << QString();
    QTest::newRow("--help") << QStringList{"--help"} << 0 << usage << QString();
    QTest::newRow("-h") << QStringList{"-h"} << 0 << usage << QString();
    QTest::newRow("-help") << QStringList{"-help"} << 0 << usage << QString();
    QTest::newRow("--version") << QStringList{"--version"} << 0 << version << QString();
    QTest::newRow("-v") << QStringList{"-v"} << 0 << version << QString();
    // Help wins over version whatever their order on the line.
    QTest::newRow("help before version") << QStringList{"-v", "-h"} << 0 << usage << QString();
    QTest::newRow("unknown long") << QStringList{"--bogus"} << 2 << QString()
                                  << "marumi2: Unknown option 'bogus'.";
    QTest::newRow("unknown short") << QStringList{"-x"} << 2 << QString() << "marumi2: Unknown option 'x'.";
    // Short options are not split into letters: "-hv" is reported whole as one unknown option.
    QTest::newRow("short options run together") << QStringList{"-hv"} << 2 << QString()
                                                << "marumi2: Unknown option 'hv'.";
    // A mistake anywhere ends with status 2, even when a valid --help comes first.
    QTest::newRow("a mistake beats help") << QStringList{"--help", "--bogus"} << 2 << QString()
                                          << "marumi2: Unknown option 'bogus'.";
    QTest::newRow("an argument") << QStringList{"clock"} << 2 << QString()
                                 << "marumi2: Unexpected argument 'clock'.";
    // After "--" every word is a plain argument, so "-h" is unexpected there and is not taken as
    // help.
    QTest::newRow("an argument after --") << QStringList{"--", "-h"} << 2 << QString()
                                          << "marumi2: Unexpected argument '-h'.";
    QTest::newRow("-display without a display") << QStringList{"-display"} << 2 << QString()
                                                << "marumi2: Missing value after '-display'.";
    // What was typed is quoted with its control characters escaped.
    QTest::newRow("an escape sequence") << QStringList{"--\x1b[2J\x07"} << 2 << QString()
                                        << "marumi2: Unknown option '\\x1b[2J\\x07'.";
    // An option that takes no value is refused when written with "=value".
    QTest::newRow("--version takes no value") << QStringList{"--version=2"} << 2 << QString()
                                              << "marumi2: Unexpected value after '--version'.";
    // Qt's own options are no mistake; Qt acts on them.
    QTest::newRow("Qt's X11 options")
        << QStringList{"-display", ":3", "-geometry", "80x80+0+0", "-name", "m", "-title", "t"} << kGoOn
        << QString() << QString();
    // Qt's options are accepted with two dashes and in the "--name=value" form too.
    QTest::newRow("Qt's options with two dashes")
        << QStringList{"--platform", "xcb", "--style=fusion", "--reverse"} << kGoOn << QString() << QString();
    // -widgetcount is followed directly by -session. If it took a value, "-session" would be
    // consumed and "s1" would become an unexpected argument, so this row passing shows it takes
    // none.
    QTest::newRow("Qt's other options")
        << QStringList{"-platformtheme", "gtk3", "-stylesheet", "a.qss", "-qwindowtitle", "x", "-widgetcount",
                       "-session", "s1", "-plugin", "evdevmouse", "-qwindowgeometry", "1x1", "-qwindowicon", "i"}
        << kGoOn << QString() << QString();
}

// Compares stdout and stderr exactly, not by containment.
void TestCommandLine::outcome()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, firstErrorLine);

    // argv[0] is a full path, yet the expected messages begin with "marumi2:", so the prefix does
    // not follow argv[0].
    const auto outcome = command_line::read(QStringList{"/usr/bin/marumi2"} + arguments);
    QCOMPARE(outcome.exitStatus.value_or(kGoOn), status);
    QCOMPARE(outcome.out, out);
    // A row without an error line expects stderr to be completely empty.
    if (firstErrorLine.isEmpty()) {
        QCOMPARE(outcome.err, QString());
    } else {
        // One line that says what is wrong, then the usage.
        QCOMPARE(outcome.err, firstErrorLine + QLatin1Char('\n') + command_line::usage());
    }
}

// The display and platform values are read out of Qt's options while the options themselves still
// pass.
void TestCommandLine::qtDisplayAndPlatformAreKept()
{
    auto outcome = command_line::read({"marumi2", "-display", ":7", "-platform", "offscreen"});
    QCOMPARE(outcome.display, QStringLiteral(":7"));
    QCOMPARE(outcome.platform, QStringLiteral("offscreen"));
    // The "--name=value" form fills the same field as a separate value word would.
    outcome = command_line::read({"marumi2", "--display=host:1.0"});
    QCOMPARE(outcome.display, QStringLiteral("host:1.0"));
    QCOMPARE(outcome.platform, QString());
    outcome = command_line::read({"marumi2"});
    QCOMPARE(outcome.display, QString());
    // Given twice, the last counts, as it does for Qt.
    outcome = command_line::read({"marumi2", "-display", ":1", "-display", ":2", "-platform", "x",
                                  "--platform", "xcb"});
    // Repeated options: the last given wins for both, whichever dash form each uses.
    QCOMPARE(outcome.display, QStringLiteral(":2"));
    QCOMPARE(outcome.platform, QStringLiteral("xcb"));
}

// Rows of raw bytes and the exact escaped bytes expected back.
void TestCommandLine::printable_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("keepLineEnds");
    QTest::addColumn<QByteArray>("shown");
    QTest::newRow("plain") << QByteArray(":0.1") << false << QByteArray(":0.1");
    QTest::newRow("UTF-8 kept") << QByteArray("うさぎ:1") << false << QByteArray("うさぎ:1");
    // Without keepLineEnds even "\n" becomes \x0a; ESC, BEL and DEL are escaped while the visible
    // text between them stays.
    QTest::newRow("C0 and DEL") << QByteArray("a\x1b]0;x\x07\n\x7f") << false
                                << QByteArray("a\\x1b]0;x\\x07\\x0a\\x7f");
    // C2 9B is a well-formed UTF-8 sequence for a C1 control, so both of its bytes are escaped.
    QTest::newRow("C1 in UTF-8") << QByteArray("\xc2\x9b" "31m") << false << QByteArray("\\xc2\\x9b" "31m");
    // A lone continuation byte, 0xff, and a three-byte lead with only one byte after it are not
    // UTF-8. Each of these bytes is escaped one at a time.
    QTest::newRow("no UTF-8") << QByteArray("\x9b\xff\xe3\x81") << false << QByteArray("\\x9b\\xff\\xe3\\x81");
    // The explicit length keeps the NUL and the 'x' after it inside the array.
    QTest::newRow("NUL") << QByteArray(":1\0x", 4) << false << QByteArray(":1\\x00x");
    // Qt's messages keep their lines, and nothing else.
    QTest::newRow("line ends kept") << QByteArray("a\nb\r\t\x1b[2J\n") << true
                                    << QByteArray("a\nb\\x0d\\x09\\x1b[2J\n");
}

// Names from the command line and the environment go to a terminal.
void TestCommandLine::printable()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, keepLineEnds);
    QFETCH(QByteArray, shown);
    // toStdString and fromStdString both carry the length, so the NUL row reaches printable whole.
    QCOMPARE(QByteArray::fromStdString(marumi::printable(text.toStdString(), keepLineEnds)), shown);
}

// Checks that each option and the manual page reference appear in usage and that no line is longer
// than 80 characters.
void TestCommandLine::usageNamesEveryOption()
{
    const QString usage = command_line::usage();
    QVERIFY(usage.startsWith(QStringLiteral("Usage: marumi2 [options]\n")));
    for (const char *option : {"-h, --help", "-v, --version", "-q, --quit", "-display", "-platform", "marumi2(1)"})
        QVERIFY2(usage.contains(QString::fromUtf8(option)), option);
    QVERIFY(usage.endsWith(QLatin1Char('\n')));
    // Splitting after the final '\n' leaves one empty last piece, which passes the length test.
    for (const QString &line : usage.split(QLatin1Char('\n')))
        QVERIFY2(line.size() <= 80, qPrintable(line));
}

// --quit and its two other spellings set the quit flag without ending the command line: no exit
// status and no error, so the run goes on.
void TestCommandLine::quitGoesOnToTheRunningCopy()
{
    for (const char *spelling : {"--quit", "-quit", "-q"}) {
        const auto outcome = command_line::read({"marumi2", QString::fromUtf8(spelling)});
        QVERIFY2(!outcome.exitStatus, spelling);
        QVERIFY2(outcome.quit, spelling);
        QCOMPARE(outcome.err, QString());
    }
    // Neither a plain run nor one with Qt's options sets quit.
    QVERIFY(!command_line::read({"marumi2"}).quit);
    QVERIFY(!command_line::read({"marumi2", "-display", ":3"}).quit);
    // Help and mistakes still end it at once.
    QCOMPARE(command_line::read({"marumi2", "--quit", "--help"}).exitStatus.value_or(-1), 0);
    // --quit takes no value, so the "=now" form is a mistake and gives status 2.
    QCOMPARE(command_line::read({"marumi2", "--quit=now"}).exitStatus.value_or(-1), 2);
}

// Runs without a GUI application, in keeping with checks made before any window exists.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "test_command_line.moc"
