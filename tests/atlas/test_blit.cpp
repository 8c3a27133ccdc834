// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
// The rectangle copy: every pixel either comes from the matching source
// pixel or keeps its value, for any coordinates at all.
#include <QTest>

#include <cstdint>
#include <limits>
#include <vector>

#include "render/blit.h"

using marumi::ConstPixelView;
using marumi::copyRect;
using marumi::PixelView;

namespace {

// The extremes of qint64, used to push copyRect's coordinate sums past what 64 bits can hold; the
// oracle below works in __int128 so that it can still place such pixels.
constexpr qint64 kMax = std::numeric_limits<qint64>::max();
constexpr qint64 kMin = std::numeric_limits<qint64>::min();
// The destination is filled with this value. Source values run from 0x1000 to 0x1013, so none
// equals it, and any destination pixel still holding it was not written.
constexpr std::uint32_t kUntouched = 0xdeadbeef;

// Source 5 x 4 with a distinct value per pixel; destination 6 x 3 with two
// pixels of row padding that must never be written.
struct Fixture {
    static constexpr int kSrcW = 5, kSrcH = 4;
    // The stride of 8 against a width of 6 leaves columns 6 and 7 of each row as padding. The
    // checks scan the whole stride, so a write into the padding is caught.
    static constexpr int kDstW = 6, kDstH = 3, kDstStride = 8;
    // The source has 20 pixels, stored row after row with no padding.
    std::vector<std::uint32_t> src = std::vector<std::uint32_t>(kSrcW * kSrcH);
    // The destination has 24 entries, padding included, and all start at kUntouched.
    std::vector<std::uint32_t> dst = std::vector<std::uint32_t>(kDstStride * kDstH, kUntouched);
    Fixture()
    {
        // Each source pixel gets its own value, so a pixel copied from the wrong place shows up as
        // a wrong value and not just as a written one.
        for (int i = 0; i < kSrcW * kSrcH; ++i)
            src[i] = 0x1000 + i;
    }
    // The destination view is built from the dst buffer with 6, 3 and 8. from() passes the source
    // width as its stride, so the source has no padding.
    PixelView to() { return {dst.data(), kDstW, kDstH, kDstStride}; }
    ConstPixelView from() const { return {src.data(), kSrcW, kSrcH, kSrcW}; }
};

// What the copy rule says a destination pixel holds afterwards; wide
// arithmetic so that the oracle itself cannot overflow.
std::uint32_t expected(const Fixture &f, int x, int y, std::int64_t dx, std::int64_t dy, std::int64_t w,
                       std::int64_t h, std::int64_t sx, std::int64_t sy)
{
    // Padding columns must never change, whatever the copy rectangle.
    if (x >= Fixture::kDstW)
        return kUntouched;
    // i and j are the pixel's offset inside the copy rectangle. For x = 0 and dx = kMin, x - dx is
    // 2^63, one more than qint64 can hold, but it fits in __int128.
    const __int128 i = __int128(x) - dx, j = __int128(y) - dy;
    // A zero or negative w or h fails here for every pixel, because i and j are already known to
    // be non-negative.
    if (i < 0 || j < 0 || i >= w || j >= h)
        return kUntouched;
    // Worked case from "inside both" (dx = dy = sx = sy = 1): destination (1, 1) gives i = j = 0,
    // then u = v = 1, and the pixel expects src[1 * 5 + 1] = 0x1006.
    const __int128 u = sx + i, v = sy + j;
    if (u < 0 || v < 0 || u >= Fixture::kSrcW || v >= Fixture::kSrcH)
        return kUntouched;
    return f.src[std::size_t(v * Fixture::kSrcW + u)];
}

} // namespace

class TestBlit : public QObject {
    Q_OBJECT
private slots:
    void copyMatchesRule_data();
    void copyMatchesRule();
    void nullImagesAreIgnored();
    void overlappingCopyWithinOneImage();
};

// Worked case for "source past right and bottom" (sx = 3, sy = 2, w = h = 4): u = 3 + x < 5 keeps
// x in 0..1, and v = 2 + y < 4 keeps y in 0..1, so 4 pixels are written.
void TestBlit::copyMatchesRule_data()
{
    QTest::addColumn<qint64>("dx");
    QTest::addColumn<qint64>("dy");
    QTest::addColumn<qint64>("w");
    QTest::addColumn<qint64>("h");
    QTest::addColumn<qint64>("sx");
    QTest::addColumn<qint64>("sy");
    // The count of written pixels is also what copyRect's return value is checked against: true
    // exactly when this count is above zero.
    QTest::addColumn<int>("written"); // pixels the copy writes

    QTest::newRow("inside both") << 1ll << 1ll << 3ll << 2ll << 1ll << 1ll << 6;
    QTest::newRow("whole source at origin") << 0ll << 0ll << 5ll << 4ll << 0ll << 0ll << 15;
    QTest::newRow("source past right and bottom") << 0ll << 0ll << 4ll << 4ll << 3ll << 2ll << 4;
    // dx = 2 limits x to 2..5 and dy = -2 limits y to 0..1. u = x - 4 then leaves x = 4..5, and v
    // = y - 1 leaves only y = 1, so 2 pixels are written.
    QTest::newRow("source left of and above") << 2ll << -2ll << 4ll << 4ll << -2ll << -3ll << 2;
    QTest::newRow("destination left of and above") << -3ll << -2ll << 5ll << 4ll << 0ll << 0ll << 4;
    QTest::newRow("destination past right edge") << 4ll << 0ll << 5ll << 4ll << 0ll << 0ll << 6;
    // i = x + 1 < 5 and u = x + 3 < 5 leave x = 0..1, and v = y - 1 >= 0 leaves y = 1..2, so 4
    // pixels are written.
    QTest::newRow("both clip at once") << -1ll << 0ll << 5ll << 4ll << 2ll << -1ll << 4;
    QTest::newRow("zero width") << 0ll << 0ll << 0ll << 3ll << 0ll << 0ll << 0;
    QTest::newRow("negative size") << 0ll << 0ll << -3ll << -3ll << 0ll << 0ll << 0;
    QTest::newRow("entirely above the source") << 0ll << 0ll << 5ll << 4ll << 0ll << -4ll << 0;
    QTest::newRow("entirely below the source") << 0ll << 0ll << 5ll << 4ll << 0ll << 4ll << 0;
    // kMax reaches past both images, so the copy is cut to the overlap: 5 source columns and the 3
    // destination rows, 15 pixels.
    QTest::newRow("huge size from the origin") << 0ll << 0ll << kMax << kMax << 0ll << 0ll << 15;
    QTest::newRow("huge size from far left") << 0ll << 0ll << kMax << kMax << kMin << kMin << 0;
    QTest::newRow("source at int64 max") << 0ll << 0ll << kMax << kMax << kMax << kMax << 0;
    QTest::newRow("destination at int64 min") << kMin << kMin << kMax << kMax << 0ll << 0ll << 0;
    QTest::newRow("destination at int64 max") << kMax << kMax << 5ll << 4ll << 0ll << 0ll << 0;
    QTest::newRow("source min, destination max") << kMax << 0ll << kMax << kMax << kMin << 0ll << 0;
    QTest::newRow("size min") << 0ll << 0ll << kMin << kMin << 0ll << 0ll << 0;
    // i = x - (kMin + 2) is only below w = kMax for x = 0. Then u = (kMin + 2) + i = x = 0, so
    // column 0 is copied into rows 0..2, 3 pixels.
    QTest::newRow("offsets cancel to inside") << (kMin + 2) << 0ll << kMax << 4ll << (kMin + 2) << 0ll << 3;
    // i = x + 10^12 < 10^12 + 3 gives x = 0..2, and u comes back to x, so the top-left 3 x 3 block
    // is copied, 9 pixels.
    QTest::newRow("far negative destination, wide copy") << -1000000000000ll << 0ll << 1000000000003ll
                                                          << 4ll << -1000000000000ll << 0ll << 9;
}

void TestBlit::copyMatchesRule()
{
    QFETCH(qint64, dx);
    QFETCH(qint64, dy);
    QFETCH(qint64, w);
    QFETCH(qint64, h);
    QFETCH(qint64, sx);
    QFETCH(qint64, sy);
    QFETCH(int, written);

    Fixture f;
    marumi::ChangedRows rows;
    // copyRect also reports the span of destination rows it changed through the ChangedRows
    // pointer.
    QCOMPARE(copyRect(f.to(), dx, dy, w, h, f.from(), sx, sy, &rows), written > 0);
    int changed = 0;
    int firstRow = -1, lastRow = -1;
    // The scan covers the whole stride so that the padding columns are checked too.
    for (int y = 0; y < Fixture::kDstH; ++y)
        for (int x = 0; x < Fixture::kDstStride; ++x) {
            const std::uint32_t got = f.dst[y * Fixture::kDstStride + x];
            QVERIFY2(got == expected(f, x, y, dx, dy, w, h, sx, sy),
                     qPrintable(QStringLiteral("destination pixel (%1, %2)").arg(x).arg(y)));
            // A pixel counts as changed only when it no longer holds kUntouched. This works
            // because no source value equals kUntouched.
            if (got != kUntouched) {
                ++changed;
                firstRow = firstRow < 0 ? y : firstRow;
                lastRow = y;
            }
        }
    QCOMPARE(changed, written);
    // The rows told are exactly those written.
    QCOMPARE(rows.count, firstRow < 0 ? 0 : qint64(lastRow - firstRow + 1));
    if (firstRow >= 0)
        QCOMPARE(rows.first, qint64(firstRow));

    // The same copy again changes nothing, and says so.
    QVERIFY(!copyRect(f.to(), dx, dy, w, h, f.from(), sx, sy, &rows));
    QCOMPARE(rows.count, qint64(0));
}

void TestBlit::nullImagesAreIgnored()
{
    Fixture f;
    // A default-constructed view on either side must leave the destination as it was. These calls
    // leave out the ChangedRows argument.
    copyRect(PixelView{}, 0, 0, 5, 4, f.from(), 0, 0);
    copyRect(f.to(), 0, 0, 5, 4, ConstPixelView{}, 0, 0);
    for (std::uint32_t p : f.dst)
        QCOMPARE(p, kUntouched);
}

// The clock and rabbit never copy within one image, but the routine must not
// smear if someone does.
void TestBlit::overlappingCopyWithinOneImage()
{
    // The destination starts one pixel right of the source in the same row. Copying left to right
    // while reading the pixels already written would spread 1 along the whole row; the expected
    // row shows every read sees the value from before the copy.
    std::vector<std::uint32_t> row{1, 2, 3, 4, 5, 6};
    PixelView to{row.data(), 6, 1, 6};
    ConstPixelView from{row.data(), 6, 1, 6};
    copyRect(to, 1, 0, 5, 1, from, 0, 0);
    QCOMPARE(row, (std::vector<std::uint32_t>{1, 1, 2, 3, 4, 5}));
}

// No QApplication is created: these tests only touch plain memory.
QTEST_APPLESS_MAIN(TestBlit)
#include "test_blit.moc"
