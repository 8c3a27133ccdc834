// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
// Whether the keyboard is asked back for the user's window after a dialog
// of the mascot's closed, from what the window manager and the server say.
#include <QTest>

#include "app/window/window_hints.h"

class TestFocusBack : public QObject {
    Q_OBJECT
private slots:
    void decision_data();
    void decision();
};

namespace {
constexpr std::uint32_t kUsers = 0x400001;  // the user's window that had the keyboard
constexpr std::uint32_t kOther = 0x500001;  // another window of the user's
constexpr std::uint32_t kOurs = 0x600001;   // the mascot
} // namespace

void TestFocusBack::decision_data()
{
    QTest::addColumn<std::uint32_t>("window"); // had the keyboard before the menu
    QTest::addColumn<std::uint32_t>("named");  // _NET_ACTIVE_WINDOW now
    QTest::addColumn<std::uint32_t>("focus");  // the server's input focus now (0: none, the root)
    QTest::addColumn<bool>("ask");

    QTest::newRow("nobody had it") << 0u << 0u << 0u << false;
    QTest::newRow("the mascot had it") << kOurs << 0u << 0u << false;
    QTest::newRow("back already") << kUsers << kUsers << kUsers << false;
    QTest::newRow("focus back, nothing named") << kUsers << 0u << kUsers << false;
    QTest::newRow("nobody has it") << kUsers << 0u << 0u << true;
    QTest::newRow("the mascot has it") << kUsers << kOurs << kOurs << true;
    QTest::newRow("named, focus on none") << kUsers << kUsers << 0u << true;
    QTest::newRow("named, focus on the mascot") << kUsers << kUsers << kOurs << true;
    QTest::newRow("handed on to another window") << kUsers << kOther << kOther << false;
    QTest::newRow("another named, focus nowhere") << kUsers << kOther << 0u << false;
    QTest::newRow("focus on another, nothing named") << kUsers << 0u << kOther << false;
    QTest::newRow("mascot named, focus on another") << kUsers << kOurs << kOther << true;
}

void TestFocusBack::decision()
{
    QFETCH(std::uint32_t, window);
    QFETCH(std::uint32_t, named);
    QFETCH(std::uint32_t, focus);
    QTEST(marumi::x11::focusWantsGivingBack(window, kOurs, named, focus), "ask");
}

QTEST_GUILESS_MAIN(TestFocusBack)
#include "test_focus_back.moc"
