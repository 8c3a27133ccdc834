// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
// Dialog layout arithmetic: twips per pixel, font size, places, centring.
#include <QTest>

#include "dialogs/layout.h"

using namespace marumi::dialog_layout;

class TestDialogLayout : public QObject {
    Q_OBJECT
private slots:
    void twipsPerPixel_data();
    void twipsPerPixel();
    void fontSizeFromTwips_data();
    void fontSizeFromTwips();
    void rabbitIconsStepBy34();
    void controlsLieInsideTheirContainers();
    void centring_data();
    void centring();
};

// The expected value is 1440 / dpi rounded to the nearest whole number, for example 1440 / 110 =
// 13.09, which gives 13.
void TestDialogLayout::twipsPerPixel_data()
{
    QTest::addColumn<double>("dpi");
    QTest::addColumn<int>("twips");
    QTest::newRow("96") << 96.0 << 15;
    QTest::newRow("120") << 120.0 << 12;
    QTest::newRow("144") << 144.0 << 10;
    QTest::newRow("72") << 72.0 << 20;
    QTest::newRow("110 (13.09)") << 110.0 << 13;
    QTest::newRow("100 (14.4)") << 100.0 << 14;
    // Exact halves go to the even neighbour.
    QTest::newRow("192 (7.5)") << 192.0 << 8;
    QTest::newRow("64 (22.5)") << 64.0 << 22;
    QTest::newRow("576 (2.5)") << 576.0 << 2;
    // A DPI of zero gives the same 15 as 96 dpi.
    QTest::newRow("no dpi") << 0.0 << 15;
}

void TestDialogLayout::twipsPerPixel()
{
    QFETCH(double, dpi);
    QFETCH(int, twips);
    QCOMPARE(int(wholeTwipsPerPixel(dpi)), twips);
}

// Points are twips times 0.6, truncated: 15 gives 9 and 12 gives 7.2, which becomes 7. That is why
// the 15, 12 and 10 twips of 96, 120 and 144 dpi come to 9, 7 and 6 points.
void TestDialogLayout::fontSizeFromTwips_data()
{
    QTest::addColumn<int>("ty");
    QTest::addColumn<int>("points");
    QTest::newRow("15") << 15 << 9;
    QTest::newRow("12 (7.2)") << 12 << 7;
    QTest::newRow("10") << 10 << 6;
    QTest::newRow("20") << 20 << 12;
    // Rounded down, never to the nearest.
    QTest::newRow("16 (9.6)") << 16 << 9;
    QTest::newRow("13 (7.8)") << 13 << 7;
    QTest::newRow("14 (8.4)") << 14 << 8;
    QTest::newRow("8 (4.8)") << 8 << 4;
    // Below one point a font cannot be made; keep the smallest one.
    QTest::newRow("1 (0.6)") << 1 << 1;
    QTest::newRow("0") << 0 << 1;
}

void TestDialogLayout::fontSizeFromTwips()
{
    QFETCH(int, ty);
    QFETCH(int, points);
    // fontSize takes a 16-bit value, so the int column is narrowed before the call.
    QCOMPARE(fontSize(std::int16_t(ty)), points);
}

// Icon k sits at (2, 34 * (k - 1)) and is 32 x 32, so icons are 2 pixels apart. Each must fit
// inside Picture1's width and height.
void TestDialogLayout::rabbitIconsStepBy34()
{
    const int tops[] = {0, 34, 68, 102};
    const Place picture = placeOf(kRabbitPlaces, "Picture1");
    for (int kind = 1; kind <= 4; ++kind) {
        const Place icon = rabbitIconPlace(kind);
        QCOMPARE(icon.left, 2);
        QCOMPARE(icon.top, tops[kind - 1]);
        QCOMPARE(icon.width, 32);
        QCOMPARE(icon.height, 32);
        QVERIFY(icon.left + icon.width <= picture.width);
        QVERIFY(icon.top + icon.height <= picture.height);
    }
}

void TestDialogLayout::controlsLieInsideTheirContainers()
{
    const Place frame = placeOf(kRabbitPlaces, "Frame1");
    for (const ControlPlace &control : kRabbitPlaces) {
        const bool inFrame = control.name == "Picture1" || control.name.starts_with("Option");
        // Picture1 and the Option controls are checked against Frame1's size, so their places are
        // relative to the frame. Every other control is checked against the dialog's client size.
        const Size box = inFrame ? Size{frame.width, frame.height} : kRabbitClient;
        QVERIFY2(control.place.left >= 0 && control.place.top >= 0 &&
                     control.place.left + control.place.width <= box.width &&
                     control.place.top + control.place.height <= box.height,
                 control.name.data());
    }
    for (const ControlPlace &control : kAboutPlaces) {
        QVERIFY(control.place.left + control.place.width <= kAboutClient.width);
        QVERIFY(control.place.top + control.place.height <= kAboutClient.height);
    }
    // The title line ends where the icon begins; icon and OK end together.
    const Place label1 = placeOf(kAboutPlaces, "Label1");
    const Place ok = placeOf(kAboutPlaces, "Command1");
    // Label1 ends at the icon's left edge, and the icon and the OK button share a right edge 16
    // pixels from the client's right side.
    QCOMPARE(label1.left + label1.width, kAboutIconPlace.left);
    QCOMPARE(kAboutIconPlace.left + kAboutIconPlace.width, ok.left + ok.width);
    QCOMPARE(kAboutClient.width - (ok.left + ok.width), 16);
    // A name not in the table gives a place of width 0.
    QCOMPARE(placeOf(kAboutPlaces, "Nothing").width, 0);
}

void TestDialogLayout::centring_data()
{
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QPoint>("at");
    // (1024 - 218) / 2 = 403, and (768 - 265) / 2 = 251.5 becomes 251, so a half pixel goes up.
    QTest::newRow("framed rabbit dialog") << QRect(0, 0, 1024, 768) << QSize(218, 265) << QPoint(403, 251);
    QTest::newRow("even") << QRect(0, 0, 1920, 1080) << QSize(366, 80) << QPoint(777, 500);
    // The screen's offset is added: 1920 + (800 - 200) / 2 = 2220 and -200 + (600 - 100) / 2 = 50.
    QTest::newRow("second screen") << QRect(1920, -200, 800, 600) << QSize(200, 100) << QPoint(2220, 50);
    // A window larger than the screen gets a negative position: (200 - 300) / 2 = -50.
    QTest::newRow("larger than the screen") << QRect(0, 0, 200, 100) << QSize(300, 200) << QPoint(-50, -50);
}

void TestDialogLayout::centring()
{
    QFETCH(QRect, screen);
    QFETCH(QSize, window);
    QFETCH(QPoint, at);
    // centred takes the screen's left and top, then the screen size, then the window size.
    const Point got = centred(screen.left(), screen.top(), {screen.width(), screen.height()},
                              {window.width(), window.height()});
    QCOMPARE(QPoint(got.x, got.y), at);
}

QTEST_APPLESS_MAIN(TestDialogLayout)
#include "test_dialog_layout.moc"
