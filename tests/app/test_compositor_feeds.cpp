// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
//
// Which pointer feed a desktop gets, and a compositor's pointer seen from
// the window where the compositor places or scales it otherwise.
#include <QTest>

#include <limits>

#include "app/pointer/compositor_feed.h"
#include "app/pointer/compositor_feeds.h"
#include "app/pointer/pointer_watch.h"

using namespace marumi;
using compositor::Feed;

class TestCompositorFeeds : public QObject {
    Q_OBJECT
private slots:
    // An empty wayland column stands for an X11 session. forced holds the feed named by the user,
    // and needsBus says whether the choice must ask the session bus at all.
    void choice_data()
    {
        QTest::addColumn<QByteArray>("wayland");
        QTest::addColumn<QByteArray>("forced");
        QTest::addColumn<QString>("names"); // k: KWin, s: GNOME Shell, e: our extension
        QTest::addColumn<bool>("needsBus");
        QTest::addColumn<int>("feed");
        QTest::addColumn<QString>("notice"); // a word the stderr line holds, or empty

        const int x11 = int(Feed::X11), kwin = int(Feed::KWin), gnome = int(Feed::Gnome);
        // On X11 the feed is X11 and the bus is not needed, even with all three names present.
        QTest::newRow("X11 session") << QByteArray() << QByteArray() << "kse" << false << x11 << "";
        QTest::newRow("KDE Wayland") << QByteArray("wayland-0") << QByteArray() << "k" << true << kwin << "";
        QTest::newRow("GNOME Wayland with the extension")
            << QByteArray("wayland-0") << QByteArray() << "se" << true << gnome << "";
        // GNOME without the extension falls back to X11, and the notice names the enable command.
        QTest::newRow("GNOME Wayland without it")
            << QByteArray("wayland-0") << QByteArray() << "s" << true << x11 << "gnome-extensions enable";
        QTest::newRow("other Wayland desktop") << QByteArray("wayland-0") << QByteArray() << "" << true << x11 << "";
        // Forcing x11 skips the bus even on Wayland with KWin present.
        QTest::newRow("x11 forced on Wayland") << QByteArray("wayland-0") << QByteArray("x11") << "k" << false << x11
                                               << "";
        // A forced kwin or gnome feed is tried even on X11, so it needs the bus.
        QTest::newRow("kwin forced on X11") << QByteArray() << QByteArray("kwin") << "k" << true << kwin << "";
        // When the forced compositor is absent the feed falls back to X11, and the notice says
        // what is missing from the bus.
        QTest::newRow("kwin forced, no KWin") << QByteArray("wayland-0") << QByteArray("kwin") << "se" << true << x11
                                              << "not on the session bus";
        QTest::newRow("gnome forced on X11") << QByteArray() << QByteArray("gnome") << "se" << true << gnome << "";
        QTest::newRow("gnome forced, no extension")
            << QByteArray() << QByteArray("gnome") << "s" << true << x11 << "gnome-extensions enable";
        QTest::newRow("gnome forced, no shell") << QByteArray() << QByteArray("gnome") << "" << true << x11
                                                << "not on the session bus";
        // An unknown forced value is reported and then treated as unset: on Wayland with KWin
        // present, kwin is still chosen.
        QTest::newRow("unknown value, chosen as unset")
            << QByteArray("wayland-0") << QByteArray("mir") << "k" << true << kwin << "none of x11, kwin, gnome";
        // Spelling counts: "KWin" is not "kwin", so it is unknown here, and on X11 that falls back
        // to X11 without the bus.
        QTest::newRow("unknown value on X11") << QByteArray() << QByteArray("KWin") << "k" << false << x11
                                              << "none of x11, kwin, gnome";
    }
    // Builds the Desktop from the row's letters and checks needsBus apart from choose. The notice
    // is matched only by a word it contains, so its wording may change.
    void choice()
    {
        QFETCH(QByteArray, wayland);
        QFETCH(QByteArray, forced);
        QFETCH(QString, names);
        QFETCH(bool, needsBus);
        QFETCH(int, feed);
        QFETCH(QString, notice);
        compositor::Desktop desktop;
        desktop.waylandDisplay = wayland;
        desktop.forced = forced;
        desktop.kwin = names.contains(QLatin1Char('k'));
        desktop.gnomeShell = names.contains(QLatin1Char('s'));
        desktop.gnomeExtension = names.contains(QLatin1Char('e'));
        QCOMPARE(compositor::needsBus(desktop), needsBus);
        const compositor::Choice choice = compositor::choose(desktop);
        QCOMPARE(int(choice.feed), feed);
        if (notice.isEmpty())
            QCOMPARE(choice.notice, QString());
        else
            QVERIFY2(choice.notice.contains(notice), qPrintable(choice.notice));
    }

    // The window as Qt has it: at (600, 300), 80 pixels a side.
    void seenFromWindow_data()
    {
        QTest::addColumn<QPoint>("pointer");
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QPoint>("expected");
        // A frame where Qt has the window leaves the pointer as it is.
        QTest::newRow("where X11 has it") << QPoint(10, 700) << QRect(600, 300, 80, 80) << QPoint(10, 700);
        // The frame lies 100 right and 50 down of Qt's window, so that offset is taken off: (650,
        // 420) becomes (550, 370).
        QTest::newRow("elsewhere: the frame's offset stands")
            << QPoint(650, 420) << QRect(700, 350, 80, 80) << QPoint(550, 370);
        // A 120-pixel frame against Qt's 80 means a scale of 1.5. Pointer (900, 510) is (0, 60)
        // inside the frame, which is (0, 40) unscaled, giving (600, 340) from Qt's corner.
        QTest::newRow("scaled by 1.5") << QPoint(900, 450 + 60) << QRect(900, 450, 120, 120) << QPoint(600, 340);
        // A point left of the frame maps too: (-900, 0) relative is (-600, 0) unscaled, giving (0,
        // 300).
        QTest::newRow("left of a scaled frame") << QPoint(0, 450) << QRect(900, 450, 120, 120) << QPoint(0, 300);
        // An empty frame means no correction can be made, so the pointer passes through unchanged.
        QTest::newRow("no frame seen") << QPoint(5, 6) << QRect() << QPoint(5, 6);
    }
    void seenFromWindow()
    {
        QFETCH(QPoint, pointer);
        QFETCH(QRect, frame);
        QFETCH(QPoint, expected);
        // Qt's idea of the window is fixed at (600, 300), 80 a side, for every row.
        QCOMPARE(marumi::seenFromWindow(pointer, frame, QRect(600, 300, 80, 80)), expected);
    }

    void kwinScriptIsFilledIn()
    {
        // The values are expected in the script as JavaScript literals. The bus name is quoted and
        // the window id is written in decimal: 0x2a00005 is 44040197.
        const QByteArray script = compositor::kwinScript(QStringLiteral(":1.42"), 4242, 0x2a00005);
        QVERIFY(script.contains("var busName = \":1.42\";"));
        QVERIFY(script.contains("var mascotPid = 4242;"));
        QVERIFY(script.contains("var mascotWindowId = 44040197;"));
        // The plugin name and window role are expected as fixed strings, whatever the arguments.
        QVERIFY(script.contains("var pluginName = \"marumi2-pointer\";"));
        QVERIFY(script.contains("var mascotRole = \"marumi2-mascot\";"));
    }

    // GNOME Shell's word on an extension that does not answer, in the one
    // line: the reason, and what the user can do.
    void extensionNotice_data()
    {
        using State = compositor::ExtensionState;
        QTest::addColumn<int>("state");
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QStringList>("notWords");
        // An extension not installed needs both a new login and the enable command.
        QTest::newRow("not installed") << int(State::NotInstalled)
                                       << QStringList{"not installed", "log in again", "gnome-extensions enable"}
                                       << QStringList{};
        // Not enabled: the full enable command with the extension's id, and no call to log in
        // again.
        QTest::newRow("not enabled") << int(State::NotEnabled)
                                     << QStringList{"not enabled", "gnome-extensions enable marumi2-pointer@marumi2"}
                                     << QStringList{"log in again"};
        QTest::newRow("enabled, silent") << int(State::Enabled) << QStringList{"enabled but", "log in again"}
                                         << QStringList{"gnome-extensions enable"};
        // Out of date: the notice carries the shell version taken from desktop.shellVersion.
        QTest::newRow("out of date") << int(State::OutOfDate) << QStringList{"OUT OF DATE", "GNOME Shell 50.5"}
                                     << QStringList{"gnome-extensions enable"};
        // Failed: extensionError appears in parentheses, and the user is sent to gnome-extensions
        // info rather than enable.
        QTest::newRow("error") << int(State::Failed) << QStringList{"ERROR (SyntaxError: x)", "gnome-extensions info"}
                               << QStringList{"gnome-extensions enable"};
        QTest::newRow("the shell said nothing") << int(State::Unknown)
                                                << QStringList{"gnome-extensions enable", "log in again"}
                                                << QStringList{};
    }
    // Every extension state must end with the X11 feed and a one-line notice that says only X11
    // windows are followed, plus the row's words and none of its notWords.
    void extensionNotice()
    {
        QFETCH(int, state);
        QFETCH(QStringList, words);
        QFETCH(QStringList, notWords);
        compositor::Desktop desktop;
        desktop.waylandDisplay = "wayland-0";
        desktop.gnomeShell = true;
        desktop.extensionState = compositor::ExtensionState(state);
        desktop.extensionError = QStringLiteral("SyntaxError: x");
        desktop.shellVersion = QStringLiteral("50.5");
        const compositor::Choice choice = compositor::choose(desktop);
        QCOMPARE(int(choice.feed), int(Feed::X11));
        // The notice is written as a single stderr line, so it must contain no line break.
        QVERIFY2(!choice.notice.contains(QLatin1Char('\n')), qPrintable(choice.notice));
        QVERIFY2(choice.notice.contains(QLatin1String("X11 windows only")), qPrintable(choice.notice));
        for (const QString &word : words)
            QVERIFY2(choice.notice.contains(word), qPrintable(choice.notice));
        for (const QString &word : notWords)
            QVERIFY2(!choice.notice.contains(word), qPrintable(choice.notice));
    }

    // What a compositor sends, read or left out whole.
    void numbersFromACompositor_data()
    {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        // The six numbers are the pointer's x and y followed by the frame's x, y, width and
        // height.
        QTest::addColumn<QVariantList>("args");
        QTest::addColumn<bool>("read");
        QTest::newRow("whole numbers") << QVariantList{10, -20, 600, 300, 80, 80} << true;
        // Fractions are accepted and rounded: 10.4 gives 10 and 20.6 gives 21.
        QTest::newRow("fractions, rounded") << QVariantList{10.4, 20.6, 600.0, 300.0, 120.0, 120.0} << true;
        QTest::newRow("NaN") << QVariantList{nan, 0, 0, 0, 80, 80} << false;
        QTest::newRow("infinity") << QVariantList{0, 0, -inf, 0, 80, 80} << false;
        // Values at int's very ends are refused even though they fit in an int.
        QTest::newRow("int's end") << QVariantList{2147483647, 0, -2147483647 - 1, 0, 80, 80} << false;
        // A magnitude far beyond int is refused rather than clamped.
        QTest::newRow("beyond int") << QVariantList{1e300, 0, 0, 0, 80, 80} << false;
        // A negative size is refused.
        QTest::newRow("a size below 0") << QVariantList{0, 0, 0, 0, -80, 80} << false;
        // A string is refused rather than read as 0.
        QTest::newRow("a word, not a number") << QVariantList{"x", 0, 0, 0, 80, 80} << false;
        // The wrong count is refused whole.
        QTest::newRow("five numbers") << QVariantList{0, 0, 0, 80, 80} << false;
    }
    void numbersFromACompositor()
    {
        QFETCH(QVariantList, args);
        QFETCH(bool, read);
        // The outputs start at values the row cannot produce. On success they are compared with
        // qRound of the inputs; on failure only the result is checked.
        QPoint pointer(-1, -1);
        QRect frame(1, 2, 3, 4);
        QCOMPARE(compositor::readPointerAndFrame(args, pointer, frame), read);
        if (read) {
            QCOMPARE(pointer, QPoint(qRound(args[0].toDouble()), qRound(args[1].toDouble())));
            QCOMPARE(frame.size(), QSize(qRound(args[4].toDouble()), qRound(args[5].toDouble())));
            // The gaze's arithmetic on it stays in range.
            marumi::seenFromWindow(pointer, frame, QRect(600, 300, 80, 80));
        }
    }
};

// Run without a GUI application, since no window is needed for any of these checks.
QTEST_GUILESS_MAIN(TestCompositorFeeds)
#include "test_compositor_feeds.moc"
