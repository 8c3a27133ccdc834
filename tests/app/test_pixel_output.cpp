// Which windows the mascot's picture can be put into as it is, word for word.
#include <QTest>

#include "app/pixel_output.h"

using marumi::x11::PixelLayout;
using marumi::x11::readsAsRgb32;

// Registers PixelLayout so it can be used as a QTest data column.
Q_DECLARE_METATYPE(PixelLayout)

class TestPixelOutput : public QObject {
    Q_OBJECT
private slots:
    void layouts_data();
    void layouts();
    void putsNothingUnattached();
};

namespace {
// Builds the base layout that every row starts from: 32-bit pixels, rows padded to 32 bits, least
// significant byte first, true colour, with red, green and blue in the high, middle and low bytes.
PixelLayout trueColour(std::uint8_t depth)
{
    PixelLayout l;
    l.depth = depth;
    l.bitsPerPixel = 32;
    l.scanlinePad = 32;
    l.byteOrder = XCB_IMAGE_ORDER_LSB_FIRST;
    l.visualClass = XCB_VISUAL_CLASS_TRUE_COLOR;
    l.redMask = 0xff0000;
    l.greenMask = 0x00ff00;
    l.blueMask = 0x0000ff;
    return l;
}

// Takes the layout by value, applies the change to that copy and returns it, so each row states
// only how it differs from the base.
template <typename Change>
PixelLayout with(PixelLayout l, Change change)
{
    change(l);
    return l;
}
} // namespace

// Only depths 24 and 32 of the base layout are expected to read as RGB32. Every other row alters
// one property, or for depth 16 the pixel size and masks together, and is expected to fail.
void TestPixelOutput::layouts_data()
{
    QTest::addColumn<PixelLayout>("layout");
    QTest::addColumn<bool>("reads");
    QTest::newRow("depth 24, the usual desktop") << trueColour(24) << true;
    QTest::newRow("depth 32, a window with alpha") << trueColour(32) << true;
    QTest::newRow("depth 16") << with(trueColour(16), [](PixelLayout &l) {
        l.bitsPerPixel = 16;
        l.redMask = 0xf800;
        l.greenMask = 0x07e0;
        l.blueMask = 0x001f;
    }) << false;
    QTest::newRow("24 bits a pixel, packed") << with(trueColour(24), [](PixelLayout &l) { l.bitsPerPixel = 24; }) << false;
    QTest::newRow("most significant byte first")
        << with(trueColour(24), [](PixelLayout &l) { l.byteOrder = XCB_IMAGE_ORDER_MSB_FIRST; }) << false;
    QTest::newRow("blue and red swapped") << with(trueColour(24), [](PixelLayout &l) {
        l.redMask = 0x0000ff;
        l.blueMask = 0xff0000;
    }) << false;
    QTest::newRow("a palette") << with(trueColour(24), [](PixelLayout &l) {
        l.visualClass = XCB_VISUAL_CLASS_PSEUDO_COLOR;
    }) << false;
    QTest::newRow("rows padded to 64 bits") << with(trueColour(24), [](PixelLayout &l) { l.scanlinePad = 64; }) << false;
    // A value-initialised layout, with every field zero, stands for a window whose layout could
    // not be read.
    QTest::newRow("nothing known (the window is gone)") << PixelLayout{} << false;
}

void TestPixelOutput::layouts()
{
    QFETCH(PixelLayout, layout);
    QFETCH(bool, reads);
    QCOMPARE(readsAsRgb32(layout), reads);
}

// An output attached to no connection refuses the attach, reports itself unattached and declines
// to put a picture.
void TestPixelOutput::putsNothingUnattached()
{
    marumi::x11::PixelOutput output;
    QVERIFY(!output.attach(nullptr, 1));
    QVERIFY(!output.attached());
    QImage picture(80, 80, QImage::Format_RGB32);
    QVERIFY(!output.put(1, picture, QRect(24, 12, 32, 32)));
}

QTEST_APPLESS_MAIN(TestPixelOutput)
#include "test_pixel_output.moc"
