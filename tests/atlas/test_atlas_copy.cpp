// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
// The atlas as the program carries it: the BMP file's fields, and copies out
// of it that reach past its edges.
#include <QFile>
#include <QTest>

#include <cstring>
#include <limits>

#include "render/atlas.h"

namespace atlas = marumi::atlas;

namespace {

constexpr QRgb kSentinel = 0xffff00ff; // a colour the atlas never uses
constexpr QRgb kGrey = 0xffc0c0c0, kBlack = 0xff000000, kLit = 0xfff0f0ff;
constexpr qint64 kMax = std::numeric_limits<qint64>::max();
constexpr qint64 kMin = std::numeric_limits<qint64>::min();

QImage blankWindow(QImage::Format format = QImage::Format_RGB32)
{
    QImage window(80, 80, format);
    window.fill(kSentinel);
    return window;
}

quint32 u32(const QByteArray &b, int at)
{
    quint32 v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | quint8(b[at + i]);
    return v;
}

quint16 u16(const QByteArray &b, int at) { return quint16(quint8(b[at]) | (quint8(b[at + 1]) << 8)); }

} // namespace

class TestAtlasCopy : public QObject {
    Q_OBJECT
private slots:
    void bmpFields();
    void programAtlasIsTheBmp();
    void programIconResource();
    void dialCopyStopsAtTheAtlasBottom();
    void dialRightColumnComesFromColumn80();
    void faceCellsOfOtherKinds_data();
    void faceCellsOfOtherKinds();
    void extremeCoordinatesAreHarmless_data();
    void extremeCoordinatesAreHarmless();
    void targetFormats();
};

void TestAtlasCopy::bmpFields()
{
    QFile file(QStringLiteral(MARUMI_ASSETS_DIR "/atlas.bmp"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray b = file.readAll();
    QCOMPARE(b.size(), 119862);
    QCOMPARE(b.left(2), QByteArray("BM"));
    QCOMPARE(u32(b, 2), 119862u);  // file size
    QCOMPARE(u32(b, 10), 1078u);   // pixel data offset
    QCOMPARE(u32(b, 14), 40u);     // information header size
    QCOMPARE(u32(b, 18), 256u);    // width
    QCOMPARE(u32(b, 22), 464u);    // height, positive: bottom-up rows
    QCOMPARE(u16(b, 26), quint16(1));
    QCOMPARE(u16(b, 28), quint16(8));
    QCOMPARE(u32(b, 30), 0u);      // no compression
    QCOMPARE(u32(b, 34), 118784u); // image size
    QCOMPARE(u32(b, 38), 2979u);
    QCOMPARE(u32(b, 42), 2979u);
    QCOMPARE(u32(b, 46), 256u);    // colours used
    QCOMPARE(u32(b, 50), 256u);    // colours important
    for (int i = 0; i < 256; ++i)
        QCOMPARE(int(b[54 + 4 * i + 3]), 0);
    // The first stored row is the picture's bottom row: the dial square's
    // white border, then the black bottom area, as palette indices.
    auto colourOf = [&](int index) {
        const int p = 54 + 4 * index;
        return qRgb(quint8(b[p + 2]), quint8(b[p + 1]), quint8(b[p]));
    };
    QCOMPARE(colourOf(quint8(b[1078])), qRgb(255, 255, 255));
    QCOMPARE(colourOf(quint8(b[1078 + 255])), qRgb(0, 0, 0));
    QCOMPARE(colourOf(quint8(b[1078 + 463 * 256 + 100])), qRgb(255, 255, 255)); // top row: a face cell's corner
}

// The program draws with the atlas compiled into it: pixel for pixel the
// committed BMP, opaque, laid out as the copies expect.
void TestAtlasCopy::programAtlasIsTheBmp()
{
    const QImage bmp = QImage(QStringLiteral(MARUMI_ASSETS_DIR "/atlas.bmp"), "bmp")
                           .convertToFormat(QImage::Format_RGB32);
    QCOMPARE(bmp.size(), QSize(256, 464));
    const QImage &program = atlas::image();
    QCOMPARE(program.size(), bmp.size());
    QCOMPARE(program.format(), QImage::Format_RGB32);
    for (int y = 0; y < bmp.height(); ++y)
        for (int x = 0; x < bmp.width(); ++x)
            QCOMPARE(program.pixel(x, y), bmp.pixel(x, y) | 0xff000000u);
}

// 32 x 32, at most 256 colours, see-through around the rabbit.
void TestAtlasCopy::programIconResource()
{
    const QImage icon(QStringLiteral(":/marumi2/marumi2.png"));
    QCOMPARE(icon.size(), QSize(32, 32));
    QCOMPARE(icon.format(), QImage::Format_Indexed8);
    QVERIFY(icon.colorCount() <= 256);
    QCOMPARE(qAlpha(icon.pixel(0, 0)), 0);
}

void TestAtlasCopy::dialCopyStopsAtTheAtlasBottom()
{
    QImage window = blankWindow();
    atlas::copyTo(window, 0, 0, atlas::kDial);
    for (int x = 0; x < 80; ++x) {
        QCOMPARE(window.pixel(x, 79), kSentinel);
        for (int y = 0; y < 79; ++y)
            QCOMPARE(window.pixel(x, y), atlas::image().pixel(1 + x, 385 + y));
    }
}

void TestAtlasCopy::dialRightColumnComesFromColumn80()
{
    QImage window = blankWindow();
    atlas::copyTo(window, 0, 0, atlas::kDial);
    for (int y = 0; y <= 78; ++y) {
        const QRgb want = y <= 9 ? kLit : y <= 41 ? kGrey : kBlack;
        QVERIFY2(window.pixel(79, y) == want, qPrintable(QStringLiteral("window row %1").arg(y)));
    }
}

// The face-cell formula for a kind without face cells points above the atlas
// (0), onto the dial square and the strips below the grid (5), or below the
// atlas (6).
void TestAtlasCopy::faceCellsOfOtherKinds_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("kind 0") << 0;
    QTest::newRow("kind -1") << -1;
    QTest::newRow("kind 5") << 5;
    QTest::newRow("kind 6") << 6;
    QTest::newRow("kind 32767") << 32767;
    QTest::newRow("kind -32768") << -32768;
}

void TestAtlasCopy::faceCellsOfOtherKinds()
{
    QFETCH(int, kind);
    const QImage &image = atlas::image();
    for (int d = 0; d < 8; ++d)
        for (int f = 0; f < 3; ++f) {
            QImage window = blankWindow();
            const auto r = atlas::faceCell(kind, d, f);
            atlas::copyTo(window, 24, 12, r);
            for (int y = 0; y < 80; ++y)
                for (int x = 0; x < 80; ++x) {
                    const qint64 sx = r.x + x - 24, sy = r.y + y - 12;
                    const bool copied = x >= 24 && x < 56 && y >= 12 && y < 44 && sy >= 0 && sy < 464;
                    const QRgb want = copied ? image.pixel(int(sx), int(sy)) : kSentinel;
                    QVERIFY2(window.pixel(x, y) == want,
                             qPrintable(QStringLiteral("direction %1 frame %2 window (%3, %4)").arg(d).arg(f).arg(x).arg(y)));
                }
            if (kind == 5 && f == 0)
                QVERIFY(window.pixel(24, 12) != kSentinel);
        }
}

void TestAtlasCopy::extremeCoordinatesAreHarmless_data()
{
    QTest::addColumn<qint64>("dx");
    QTest::addColumn<qint64>("dy");
    QTest::addColumn<qint64>("sx");
    QTest::addColumn<qint64>("sy");
    QTest::addColumn<qint64>("w");
    QTest::addColumn<qint64>("h");
    QTest::newRow("source max") << 0ll << 0ll << kMax << kMax << 80ll << 80ll;
    QTest::newRow("source min") << 0ll << 0ll << kMin << kMin << 80ll << 80ll;
    QTest::newRow("destination max") << kMax << kMax << 0ll << 0ll << 80ll << 80ll;
    QTest::newRow("destination min") << kMin << kMin << 0ll << 0ll << 80ll << 80ll;
    QTest::newRow("size max from min") << kMin << kMin << kMin << kMin << kMax << kMax;
    QTest::newRow("size min") << 0ll << 0ll << 0ll << 0ll << kMin << kMin;
    QTest::newRow("16-bit extremes") << -32768ll << 32767ll << 32767ll << -32768ll << 65535ll << 65535ll;
}

void TestAtlasCopy::extremeCoordinatesAreHarmless()
{
    QFETCH(qint64, dx);
    QFETCH(qint64, dy);
    QFETCH(qint64, sx);
    QFETCH(qint64, sy);
    QFETCH(qint64, w);
    QFETCH(qint64, h);
    QImage window = blankWindow();
    atlas::copyTo(window, dx, dy, {sx, sy, w, h});
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 80; ++x)
            QCOMPARE(window.pixel(x, y), kSentinel);
}

// The window and the dialogs paint into 32-bit RGB or ARGB images; a copy
// into those is opaque, and anything else is left alone rather than filled
// with pixels in the wrong byte order.
void TestAtlasCopy::targetFormats()
{
    const QRgb dialOutline = atlas::image().pixel(1, 424);
    for (auto format : {QImage::Format_RGB32, QImage::Format_ARGB32, QImage::Format_ARGB32_Premultiplied}) {
        QImage window = blankWindow(format);
        window.fill(Qt::transparent);
        atlas::copyTo(window, 0, 0, atlas::kDial);
        QCOMPARE(window.pixel(0, 39), dialOutline);
        QCOMPARE(qAlpha(window.pixel(40, 40)), 255);
    }
    for (auto format : {QImage::Format_RGBX8888, QImage::Format_RGB888, QImage::Format_Indexed8}) {
        QImage window(80, 80, format);
        if (format == QImage::Format_Indexed8)
            window.setColorTable({kSentinel});
        window.fill(0);
        const QImage before = window.copy();
        atlas::copyTo(window, 0, 0, atlas::kDial);
        QCOMPARE(window, before);
    }
}

QTEST_GUILESS_MAIN(TestAtlasCopy)
#include "test_atlas_copy.moc"
