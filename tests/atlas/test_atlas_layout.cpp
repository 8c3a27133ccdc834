// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
// The atlas layout and the rules its pictures keep, which the mascot window,
// the clock and the dialogs rely on. Every check runs on the committed atlas,
// on the atlas made with no art at all (placeholders) and on one made from
// the small fixture art, so it holds for any art that follows the rules.
#include <QTest>

#include <set>

#include "render/atlas.h"
#include "tools/atlas_builder.h"

namespace atlas = marumi::atlas;

namespace {

constexpr QRgb kWhite = 0xffffffff, kBlack = 0xff000000, kGrey = 0xffc0c0c0;
constexpr QRgb kLit = 0xfff0f0ff, kUnlit = 0xff000080, kBlue = 0xff0000c6, kNavy = 0xff000080;

QRgb at(const QImage &image, int x, int y) { return image.pixel(x, y) | 0xff000000u; }

bool isEyeColour(QRgb c) { return c == kBlack || c == kBlue || c == kNavy; }

QString where(int x, int y) { return QStringLiteral("at (%1, %2)").arg(x).arg(y); }

QImage cell(const QImage &image, int kind, int direction, int frame)
{
    const auto r = atlas::faceCell(kind, direction, frame);
    return image.copy(int(r.x), int(r.y), 32, 32);
}

QImage dialWindow(const QImage &image)
{
    QImage window(80, 80, QImage::Format_RGB32);
    window.fill(kGrey);
    atlas::copyTo(window, 0, 0, image, atlas::kDial);
    return window;
}

// Lit segments per digit, a to g, as the clock's segment table has them.
const char *const kLitSegments[10] = {"abcdef", "bc", "abdeg", "abcdg", "bcfg",
                                      "acdfg", "acdefg", "abc", "abcdefg", "abcfg"};

// Which segment (or corner, as the segments meeting there) each pixel of a
// 7 x 11 glyph belongs to; empty inside the figure.
QString segmentsAt(int x, int y)
{
    const bool left = x == 0, right = x == 6, top = y == 0, mid = y == 5, bottom = y == 10;
    if ((left || right) && (top || mid || bottom)) {
        if (top)
            return left ? "af" : "ab";
        if (mid)
            return left ? "efg" : "bcg";
        return left ? "de" : "cd";
    }
    if (top)
        return "a";
    if (mid)
        return "g";
    if (bottom)
        return "d";
    if (right)
        return y < 5 ? "b" : "c";
    if (left)
        return y < 5 ? "f" : "e";
    return {};
}

} // namespace

class TestAtlasLayout : public QObject {
    Q_OBJECT
    QImage committed_, fallback_, fixture_;

    void addAtlases();

private slots:
    void initTestCase();
    void size_data() { addAtlases(); }
    void size();
    void dialSquare_data() { addAtlases(); }
    void dialSquare();
    void dialRingShadingAndSymmetry_data() { addAtlases(); }
    void dialRingShadingAndSymmetry();
    void displayBox_data() { addAtlases(); }
    void displayBox();
    void dialInWindow_data() { addAtlases(); }
    void dialInWindow();
    void digitGlyphs_data() { addAtlases(); }
    void digitGlyphs();
    void colonGlyph_data() { addAtlases(); }
    void colonGlyph();
    void faceCellBackground_data() { addAtlases(); }
    void faceCellBackground();
    void blinkFramesChangeOnlyEyes_data() { addAtlases(); }
    void blinkFramesChangeOnlyEyes();
    void lookingDownLowersTheEyes_data() { addAtlases(); }
    void lookingDownLowersTheEyes();
    void leftDirectionsMirrorRight_data() { addAtlases(); }
    void leftDirectionsMirrorRight();
    void iconBackgrounds_data() { addAtlases(); }
    void iconBackgrounds();
    void unusedAreasBlack_data() { addAtlases(); }
    void unusedAreasBlack();
};

void TestAtlasLayout::initTestCase()
{
    committed_ = atlas::image();
    QVERIFY2(!committed_.isNull(), "the atlas resource did not load");
    using marumi::art::Sources;
    const std::filesystem::path assets = MARUMI_ASSETS_DIR, fixtures = MARUMI_FIXTURES_DIR;
    fallback_ = marumi::art::buildAssets(Sources{assets / "palette.txt", "/nonexistent/rabbits",
                                                 "/nonexistent/icons"}).atlas;
    fixture_ = marumi::art::buildAssets(Sources{assets / "palette.txt", fixtures / "rabbits",
                                                fixtures / "icons"}).atlas;
}

void TestAtlasLayout::addAtlases()
{
    QTest::addColumn<QImage>("image");
    QTest::newRow("committed") << committed_;
    QTest::newRow("placeholders") << fallback_;
    QTest::newRow("fixture art") << fixture_;
}

void TestAtlasLayout::size()
{
    QFETCH(QImage, image);
    QCOMPARE(image.size(), QSize(atlas::kWidth, atlas::kHeight));
}

void TestAtlasLayout::dialSquare()
{
    QFETCH(QImage, image);
    // White border of the square; the outline's extreme pixels on both axes.
    for (int i = 0; i < 80; ++i) {
        QVERIFY2(at(image, 0, 384 + i) == kWhite && at(image, 79, 384 + i) == kWhite, qPrintable(where(0, 384 + i)));
        QVERIFY2(at(image, i, 384) == kWhite && at(image, i, 463) == kWhite, qPrintable(where(i, 384)));
    }
    for (int mid : {39, 40}) {
        QCOMPARE(at(image, 1, 384 + mid), kBlack);
        QCOMPARE(at(image, 78, 384 + mid), kBlack);
        QCOMPARE(at(image, mid, 385), kBlack);
        QCOMPARE(at(image, mid, 462), kBlack);
        // The face: 66 pixels across on the middle rows, ring on either side.
        for (int x = 7; x <= 72; ++x)
            QVERIFY2(at(image, x, 384 + mid) == kWhite, qPrintable(where(x, 384 + mid)));
        for (int x : {2, 6, 73, 77}) {
            const QRgb ring = at(image, x, 384 + mid);
            QVERIFY2(ring != kWhite && ring != kBlack, qPrintable(where(x, 384 + mid)));
        }
    }
    // Nothing but white outside the circle's corners.
    QCOMPARE(at(image, 1, 385), kWhite);
    QCOMPARE(at(image, 78, 462), kWhite);
}

void TestAtlasLayout::dialRingShadingAndSymmetry()
{
    QFETCH(QImage, image);
    auto d = [&](int x, int y) { return at(image, x, 384 + y); };
    auto near = [](QRgb c, int r, int g, int b) {
        return std::abs(qRed(c) - r) <= 24 && std::abs(qGreen(c) - g) <= 24 && std::abs(qBlue(c) - b) <= 24;
    };
    // Along the diagonal from the upper-left corner: white, the outline, then the ring.
    int k = 0;
    while (d(k, k) == kWhite)
        ++k;
    QCOMPARE(d(k, k), kBlack);
    QVERIFY2(near(d(k + 1, k + 1), 213, 213, 235), "upper left of the ring should be light lavender");
    QVERIFY2(near(d(78 - k, 78 - k), 89, 89, 146), "lower right of the ring should be dark slate blue");
    // Shading runs along the diagonal, so the dial is its own mirror image
    // about it, and the circle's shape (outline, ring, face) is the same in
    // all four quadrants; the display box is left out of both.
    auto inBox = [](int x, int y) { return x >= 19 && x <= 60 && y >= 49 && y <= 63; };
    auto kind = [&](int x, int y) {
        const QRgb c = d(x, y);
        return c == kWhite ? 0 : c == kBlack ? 1 : 2;
    };
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 80; ++x) {
            if (!inBox(x, y) && !inBox(y, x))
                QVERIFY2(d(x, y) == d(y, x), qPrintable(where(x, 384 + y)));
            if (!inBox(x, y) && !inBox(x, 79 - y)) {
                QVERIFY2(kind(x, y) == kind(79 - x, y), qPrintable(where(x, 384 + y)));
                QVERIFY2(kind(x, y) == kind(x, 79 - y), qPrintable(where(x, 384 + y)));
            }
        }
}

void TestAtlasLayout::displayBox()
{
    QFETCH(QImage, image);
    for (int y = 432; y <= 448; ++y)
        for (int x = 18; x <= 61; ++x) {
            const bool inside = x >= 19 && x <= 60 && y >= 433 && y <= 447;
            const bool corner = (x == 19 || x == 60) && (y == 433 || y == 447);
            QVERIFY2(at(image, x, y) == (inside && !corner ? kBlack : kWhite), qPrintable(where(x, y)));
        }
}

void TestAtlasLayout::dialInWindow()
{
    QFETCH(QImage, image);
    const QImage window = dialWindow(image);
    // Where the face cells go: white face throughout.
    for (int y = 12; y <= 43; ++y)
        for (int x = 24; x <= 55; ++x)
            QVERIFY2(window.pixel(x, y) == kWhite, qPrintable(where(x, y)));
    // Each glyph position has two pixels of the display box's black around
    // it (the box's own corner pixels are white and lie outside any glyph).
    struct Glyph {
        int x, w;
    };
    for (const Glyph g : {Glyph{20, 7}, Glyph{29, 7}, Glyph{38, 2}, Glyph{42, 7}, Glyph{51, 7}})
        for (int y = 50 - 2; y <= 60 + 2; ++y)
            for (int x = g.x - 2; x <= g.x + g.w + 1; ++x) {
                const bool boxCorner = (x == 18 || x == 59) && (y == 48 || y == 62);
                QVERIFY2(x >= 18 && x <= 59, qPrintable(where(x, y)));
                QVERIFY2(window.pixel(x, y) == (boxCorner ? kWhite : kBlack), qPrintable(where(x, y)));
            }
}

void TestAtlasLayout::digitGlyphs()
{
    QFETCH(QImage, image);
    for (int n = 0; n <= 9; ++n) {
        const auto r = atlas::digitGlyph(n);
        for (int y = 0; y < 11; ++y)
            for (int x = 0; x < 7; ++x) {
                const QString segments = segmentsAt(x, y);
                bool lit = false;
                for (QChar s : segments)
                    lit = lit || QString::fromLatin1(kLitSegments[n]).contains(s);
                const QRgb want = segments.isEmpty() ? kBlack : lit ? kLit : kUnlit;
                QVERIFY2(at(image, int(r.x) + x, int(r.y) + y) == want,
                         qPrintable(QStringLiteral("digit %1, glyph pixel (%2, %3)").arg(n).arg(x).arg(y)));
            }
    }
    // The three figures that seven-segment displays draw in two ways.
    const auto six = atlas::digitGlyph(6), seven = atlas::digitGlyph(7), nine = atlas::digitGlyph(9);
    QCOMPARE(at(image, int(six.x) + 3, 384), kLit);       // 6 has its top
    QCOMPARE(at(image, int(seven.x), 384 + 2), kUnlit);   // 7 has no upper left
    QCOMPARE(at(image, int(nine.x) + 3, 384 + 10), kUnlit); // 9 has no bottom
}

void TestAtlasLayout::colonGlyph()
{
    QFETCH(QImage, image);
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 2; ++x) {
            const bool dot = y == 2 || y == 3 || y == 7 || y == 8;
            QVERIFY2(at(image, 150 + x, 384 + y) == (dot ? kLit : kBlack), qPrintable(where(150 + x, 384 + y)));
        }
}

void TestAtlasLayout::faceCellBackground()
{
    QFETCH(QImage, image);
    for (int k = 1; k <= 4; ++k)
        for (int d = 0; d < 8; ++d)
            for (int f = 0; f < 3; ++f) {
                const QImage c = cell(image, k, d, f);
                for (int y = 0; y < 32; ++y)
                    for (int x = 0; x < 32; ++x) {
                        const bool outside = x <= 2 || x >= 28 || (k == 2 && y < 8);
                        if (outside)
                            QVERIFY2(at(c, x, y) == kWhite,
                                     qPrintable(QStringLiteral("kind %1 direction %2 frame %3 ").arg(k).arg(d).arg(f)
                                                + where(x, y)));
                    }
            }
}

void TestAtlasLayout::blinkFramesChangeOnlyEyes()
{
    QFETCH(QImage, image);
    for (int k = 1; k <= 4; ++k)
        for (int d = 0; d < 8; ++d) {
            std::set<QRgb> lids;
            for (int f = 0; f < 2; ++f) {
                const QImage open = cell(image, k, d, f), closing = cell(image, k, d, f + 1);
                const QString name = QStringLiteral("kind %1 direction %2 frames %3-%4 ").arg(k).arg(d).arg(f).arg(f + 1);
                int changed = 0;
                for (int y = 0; y < 32; ++y)
                    for (int x = 0; x < 32; ++x) {
                        if (at(open, x, y) == at(closing, x, y))
                            continue;
                        ++changed;
                        QVERIFY2(isEyeColour(at(open, x, y)), qPrintable(name + where(x, y)));
                        lids.insert(at(closing, x, y));
                    }
                QVERIFY2(changed <= 4, qPrintable(name + QString::number(changed) + " pixels change"));
            }
            // What a closing eye leaves behind is one colour, the lid.
            QVERIFY2(lids.size() <= 1, qPrintable(QStringLiteral("kind %1 direction %2").arg(k).arg(d)));
        }
}

void TestAtlasLayout::lookingDownLowersTheEyes()
{
    QFETCH(QImage, image);
    for (int k = 1; k <= 4; ++k)
        for (int f = 0; f < 3; ++f) {
            const QImage up = cell(image, k, 0, f), down = cell(image, k, 4, f);
            const QString name = QStringLiteral("kind %1 frame %2 ").arg(k).arg(f);
            for (int y = 0; y < 32; ++y)
                for (int x = 0; x < 32; ++x) {
                    const QRgb a = at(up, x, y), b = at(down, x, y);
                    if (a != b)
                        QVERIFY2(isEyeColour(a) || isEyeColour(b), qPrintable(name + where(x, y)));
                    // The coloured part of each eye sits exactly three rows lower.
                    const bool colouredBelow = b == kBlue || b == kNavy;
                    const bool colouredAbove = y >= 3 && (at(up, x, y - 3) == kBlue || at(up, x, y - 3) == kNavy);
                    QVERIFY2(colouredBelow == colouredAbove, qPrintable(name + where(x, y)));
                }
        }
}

void TestAtlasLayout::leftDirectionsMirrorRight()
{
    QFETCH(QImage, image);
    for (int k = 1; k <= 4; ++k)
        for (int d = 5; d <= 7; ++d)
            for (int f = 0; f < 3; ++f) {
                const QImage left = cell(image, k, d, f), right = cell(image, k, 8 - d, f);
                const QString name = QStringLiteral("kind %1 direction %2 frame %3 ").arg(k).arg(d).arg(f);
                for (int y = 0; y < 32; ++y) {
                    for (int x = 0; x <= 30; ++x)
                        QVERIFY2(at(left, x, y) == at(right, 30 - x, y), qPrintable(name + where(x, y)));
                    QVERIFY2(at(left, 31, y) == kWhite, qPrintable(name + where(31, y)));
                }
            }
}

void TestAtlasLayout::iconBackgrounds()
{
    QFETCH(QImage, image);
    for (const auto &r : {atlas::rabbitIcon(1), atlas::rabbitIcon(2), atlas::rabbitIcon(3), atlas::rabbitIcon(4),
                          atlas::kAboutIcon})
        for (auto [x, y] : {std::pair{0, 0}, {31, 0}, {0, 31}, {31, 31}})
            QVERIFY2(at(image, int(r.x) + x, int(r.y) + y) == kGrey, qPrintable(where(int(r.x) + x, int(r.y) + y)));
    // The mascot window's right column shows rabbit icon 1's left column.
    for (int y = 395; y <= 426; ++y)
        QVERIFY2(at(image, 80, y) == kGrey, qPrintable(where(80, y)));
}

void TestAtlasLayout::unusedAreasBlack()
{
    QFETCH(QImage, image);
    struct Area {
        int x0, x1, y0, y1;
    };
    for (const Area a : {Area{152, 255, 384, 394}, Area{240, 255, 395, 426}, Area{80, 255, 427, 463}})
        for (int y = a.y0; y <= a.y1; ++y)
            for (int x = a.x0; x <= a.x1; ++x)
                QVERIFY2(at(image, x, y) == kBlack, qPrintable(where(x, y)));
}

QTEST_GUILESS_MAIN(TestAtlasLayout)
#include "test_atlas_layout.moc"
