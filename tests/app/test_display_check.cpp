// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
//
// The window system chosen before Qt starts: which platform settings lead to
// X11 and which are refused, and which answers of a server are believed.
#include <QTest>

#include <vector>

#include "app/startup/display_check.h"

using namespace marumi;

namespace {

// A setup block as an X server sends it (little-endian, as on the machines
// the tests run on): `screens` screens of one depth with `visuals` visuals.
std::vector<std::uint8_t> setupBlock(int screens, int visuals, int vendor = 5)
{
    const std::size_t head = 40 + std::size_t(vendor + 3) / 4 * 4 + 8; // one pixmap format
    const std::size_t screenSize = 40 + 8 + std::size_t(visuals) * 24;
    std::vector<std::uint8_t> block(head + std::size_t(screens) * screenSize, 0);
    block[0] = 1;  // success
    block[2] = 11; // protocol 11
    block[24] = std::uint8_t(vendor);
    block[28] = std::uint8_t(screens);
    block[29] = 1;
    for (int s = 0; s < screens; ++s) {
        const std::size_t screen = head + std::size_t(s) * screenSize;
        block[screen + 39] = 1; // one depth,
        block[screen + 40] = 24; // of 24 bits,
        block[screen + 42] = std::uint8_t(visuals);
    }
    return block;
}

} // namespace

class TestDisplayCheck : public QObject {
    Q_OBJECT
private slots:
    void platform_data();
    void platform();
    void setupBlocks();
};

void TestDisplayCheck::platform_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("chosen"); // null: refused
    QTest::newRow("none") << "" << "xcb";
    QTest::newRow("xcb") << "xcb" << "xcb";
    QTest::newRow("xcb with options") << "xcb:nograb" << "xcb:nograb";
    QTest::newRow("wayland") << "wayland" << "xcb";
    QTest::newRow("wayland first, xcb after") << "wayland;xcb" << "xcb";
    QTest::newRow("xcb first, wayland after") << "xcb;wayland" << "xcb";
    QTest::newRow("wayland-egl") << "wayland-egl" << "xcb";
    QTest::newRow("offscreen") << "offscreen" << QString();
    QTest::newRow("minimal") << "minimal" << QString();
    QTest::newRow("vnc") << "vnc:size=800x600" << QString();
    QTest::newRow("offscreen first, xcb after") << "offscreen;xcb" << QString();
    QTest::newRow("bogus") << "bogus" << QString();
    QTest::newRow("xcbx") << "xcbx" << QString();
}

void TestDisplayCheck::platform()
{
    QFETCH(QString, setting);
    QFETCH(QString, chosen);
    const auto platform = display_check::x11Platform(setting.toStdString());
    QCOMPARE(platform.has_value(), !chosen.isNull());
    if (platform)
        QCOMPARE(QString::fromStdString(*platform), chosen);
}

// Whole answers are believed; an answer whose parts run past its end, or
// that is no X11 answer, is not.
void TestDisplayCheck::setupBlocks()
{
    for (int screens : {1, 2}) {
        const auto block = setupBlock(screens, 3);
        QVERIFY(display_check::setupIsWhole(block.data(), block.size()));
        for (std::size_t cut : {std::size_t(1), std::size_t(24), std::size_t(60)})
            QVERIFY(!display_check::setupIsWhole(block.data(), block.size() - cut));
    }
    auto block = setupBlock(1, 1);
    block[0] = 'j'; // junk where the status goes
    QVERIFY(!display_check::setupIsWhole(block.data(), block.size()));
    block = setupBlock(1, 1);
    block[2] = 10;
    QVERIFY(!display_check::setupIsWhole(block.data(), block.size()));
    block = setupBlock(1, 1);
    block[28] = 200; // more screens than there are
    QVERIFY(!display_check::setupIsWhole(block.data(), block.size()));
    block = setupBlock(1, 1);
    block[24] = 0xff; // a vendor name longer than the block
    block[25] = 0xff;
    QVERIFY(!display_check::setupIsWhole(block.data(), block.size()));
    QVERIFY(!display_check::setupIsWhole(block.data(), 8));
}

QTEST_APPLESS_MAIN(TestDisplayCheck)
#include "test_display_check.moc"
