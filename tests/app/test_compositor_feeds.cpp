// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
//
// Which pointer feed a desktop gets, and a compositor's pointer seen from
// the window where the compositor places or scales it otherwise.
#include <QTest>

#include "app/pointer/compositor_feeds.h"
#include "app/pointer/pointer_watch.h"

using namespace marumi;
using compositor::Feed;

class TestCompositorFeeds : public QObject {
    Q_OBJECT
private slots:
    void choice_data()
    {
        QTest::addColumn<QByteArray>("wayland");
        QTest::addColumn<QByteArray>("forced");
        QTest::addColumn<QString>("names"); // k: KWin, s: GNOME Shell, e: our extension
        QTest::addColumn<bool>("needsBus");
        QTest::addColumn<int>("feed");
        QTest::addColumn<QString>("notice"); // a word the stderr line holds, or empty

        const int x11 = int(Feed::X11), kwin = int(Feed::KWin), gnome = int(Feed::Gnome);
        QTest::newRow("X11 session") << QByteArray() << QByteArray() << "kse" << false << x11 << "";
        QTest::newRow("KDE Wayland") << QByteArray("wayland-0") << QByteArray() << "k" << true << kwin << "";
        QTest::newRow("GNOME Wayland with the extension")
            << QByteArray("wayland-0") << QByteArray() << "se" << true << gnome << "";
        QTest::newRow("GNOME Wayland without it")
            << QByteArray("wayland-0") << QByteArray() << "s" << true << x11 << "gnome-extensions enable";
        QTest::newRow("other Wayland desktop") << QByteArray("wayland-0") << QByteArray() << "" << true << x11 << "";
        QTest::newRow("x11 forced on Wayland") << QByteArray("wayland-0") << QByteArray("x11") << "k" << false << x11
                                               << "";
        QTest::newRow("kwin forced on X11") << QByteArray() << QByteArray("kwin") << "k" << true << kwin << "";
        QTest::newRow("kwin forced, no KWin") << QByteArray("wayland-0") << QByteArray("kwin") << "se" << true << x11
                                              << "not on the session bus";
        QTest::newRow("gnome forced on X11") << QByteArray() << QByteArray("gnome") << "se" << true << gnome << "";
        QTest::newRow("gnome forced, no extension")
            << QByteArray() << QByteArray("gnome") << "s" << true << x11 << "log in again";
        QTest::newRow("gnome forced, no shell") << QByteArray() << QByteArray("gnome") << "" << true << x11
                                                << "not on the session bus";
        QTest::newRow("unknown value, chosen as unset")
            << QByteArray("wayland-0") << QByteArray("mir") << "k" << true << kwin << "none of x11, kwin, gnome";
        QTest::newRow("unknown value on X11") << QByteArray() << QByteArray("KWin") << "k" << false << x11
                                              << "none of x11, kwin, gnome";
    }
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
        QTest::newRow("where X11 has it") << QPoint(10, 700) << QRect(600, 300, 80, 80) << QPoint(10, 700);
        QTest::newRow("elsewhere: the frame's offset stands")
            << QPoint(650, 420) << QRect(700, 350, 80, 80) << QPoint(550, 370);
        QTest::newRow("scaled by 1.5") << QPoint(900, 450 + 60) << QRect(900, 450, 120, 120) << QPoint(600, 340);
        QTest::newRow("left of a scaled frame") << QPoint(0, 450) << QRect(900, 450, 120, 120) << QPoint(0, 300);
        QTest::newRow("no frame seen") << QPoint(5, 6) << QRect() << QPoint(5, 6);
    }
    void seenFromWindow()
    {
        QFETCH(QPoint, pointer);
        QFETCH(QRect, frame);
        QFETCH(QPoint, expected);
        QCOMPARE(marumi::seenFromWindow(pointer, frame, QRect(600, 300, 80, 80)), expected);
    }

    void kwinScriptIsFilledIn()
    {
        const QByteArray script = compositor::kwinScript(QStringLiteral(":1.42"), 4242, 0x2a00005);
        QVERIFY(script.contains("var busName = \":1.42\";"));
        QVERIFY(script.contains("var mascotPid = 4242;"));
        QVERIFY(script.contains("var mascotWindowId = 44040197;"));
        QVERIFY(script.contains("var pluginName = \"marumi2-pointer\";"));
    }
};

QTEST_GUILESS_MAIN(TestCompositorFeeds)
#include "test_compositor_feeds.moc"
