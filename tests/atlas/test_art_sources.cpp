// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
// The generator's side: reading the art sources strictly, deriving the
// poses and blinks, and writing the atlas file.
#include <QBuffer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>

#include "render/atlas.h"
#include "tools/art_source.h"
#include "tools/atlas_builder.h"
#include "tools/encode.h"
#include "tools/face_cells.h"

using namespace marumi::art;
namespace atlas = marumi::atlas;

namespace {

// Both roots come from build-time macros: the real palette is read from the assets root, while the
// rabbit grids and icons come from the fixtures root.
const std::filesystem::path kAssets = MARUMI_ASSETS_DIR;
const std::filesystem::path kFixtures = MARUMI_FIXTURES_DIR;

// Parsed anew on every call, so each test gets its own Legend built from the shipped palette file.
Legend sharedLegend() { return loadLegend(kAssets / "palette.txt"); }

// Repeats only the first character of `fill` 32 times and adds a newline, so every row is 33
// bytes; the `substr` offsets below count whole rows in steps of 33.
std::string row(const std::string &fill) { return std::string(32, fill[0]) + "\n"; }

// A face grid: white, with `lines` (row -> text placed at column 0) drawn in.
std::string faceText(const std::map<int, std::string> &lines, const std::string &headers = "lid: W\n")
{
    std::string text = headers;
    for (int y = 0; y < 32; ++y) {
        std::string r(32, '.');
        // Only the given characters overwrite the row from column 0; the rest stays '.', white.
        if (auto it = lines.find(y); it != lines.end())
            r.replace(0, it->second.size(), it->second);
        text += r + "\n";
    }
    return text;
}

// Sets the alpha byte to full, so the result compares equal to `qRgb` values, which always carry
// alpha 255.
QRgb at(const QImage &image, int x, int y) { return image.pixel(x, y) | 0xff000000u; }

} // namespace

// The slots follow the generator's own order: legend and grid parsing, the face-cell rules,
// derived blinks and lowered eyes, their place in the atlas, the palette, encoding, and the
// command-line tool failing on a bad source.
class TestArtSources : public QObject {
    Q_OBJECT
private slots:
    void legendReadsThePalette();
    void gridAcceptsHeadersCommentsAndCrlf();
    void badGridsNameFileAndLine_data();
    void badGridsNameFileAndLine();
    void badFaceCells_data();
    void badFaceCells();
    void blinkOfAFourPixelEye();
    void blinkOfASlantedBlackEye();
    void lookingDownMovesEyesAndFillsWithLid();
    void fixtureCellsLandWhereTheRegionsSay();
    void paletteOrderAndLimit();
    void bmpRoundTrip();
    void outputIsDeterministic();
    void programIconKeepsTransparency();
    void generatorRejectsBadSource();
};

void TestArtSources::legendReadsThePalette()
{
    const Legend legend = sharedLegend();
    QCOMPARE(legend.at('#').rgb(), qRgb(0, 0, 0));
    QCOMPARE(legend.at('.').rgb(), qRgb(255, 255, 255));
    QCOMPARE(legend.at('b').rgb(), qRgb(0, 0, 198));
    QCOMPARE(legend.at('G').rgb(), qRgb(192, 192, 192));
    QVERIFY(legend.at('_').transparent);
    // These three lines are each rejected: too few colour components, a component above 255, and
    // the same character defined twice.
    QVERIFY_THROWS_EXCEPTION(SourceError, parseLegend("x 1 2\n", "p.txt"));
    QVERIFY_THROWS_EXCEPTION(SourceError, parseLegend("x 1 2 300\n", "p.txt"));
    QVERIFY_THROWS_EXCEPTION(SourceError, parseLegend("x 1 2 3\nx 4 5 6\n", "p.txt"));
}

void TestArtSources::gridAcceptsHeadersCommentsAndCrlf()
{
    std::string text = "// a comment\r\ncolor: z 1 2 3\r\nlid: z\r\n\r\n";
    for (int y = 0; y < 32; ++y)
        text += (y == 5 ? "z" + std::string(31, '.') : std::string(32, '.')) + "\r\n";
    text += "// trailing comment\r\n\r\n";
    const Grid grid = parseGrid(text, "g.txt", sharedLegend());
    QCOMPARE(grid.rgb(0, 5), qRgb(1, 2, 3));
    QCOMPARE(grid.rgb(1, 5), qRgb(255, 255, 255));
    QCOMPARE(*grid.lid, 'z');
    QCOMPARE(grid.where(5), std::string("g.txt:10"));
}

void TestArtSources::badGridsNameFileAndLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    std::string rows31, shortRow, unknown, transparent, tooMany;
    for (int y = 0; y < 31; ++y)
        rows31 += row(".");
    shortRow = "lid: W\n" + rows31.substr(0, 33 * 3) + std::string(31, '.') + "\n" + rows31.substr(33 * 3);
    // With no header, the row holding 'Q' in column 3 is the fifth line of the file.
    unknown = rows31.substr(0, 33 * 4) + "...Q" + std::string(28, '.') + "\n" + rows31.substr(33 * 4);
    // The 32nd row starts with '_', which the legend marks transparent and the atlas grids refuse.
    transparent = rows31 + "_" + std::string(31, '.') + "\n";
    tooMany = rows31 + row(".") + row(".");
    QTest::newRow("31 rows") << QString::fromStdString(rows31) << "g.txt:31: the grid has 31 rows, expected 32";
    QTest::newRow("short row") << QString::fromStdString(shortRow)
                               << "g.txt:5: grid row 4 has 31 characters, expected 32";
    QTest::newRow("unknown character") << QString::fromStdString(unknown) << "g.txt:5: column 3: unknown character 'Q'";
    QTest::newRow("transparent in the atlas") << QString::fromStdString(transparent)
                                              << "g.txt:32: column 0: transparent '_'";
    QTest::newRow("33 rows") << QString::fromStdString(tooMany) << "g.txt:33: more than 32 grid rows";
    QTest::newRow("unknown header") << QString::fromStdString("colour: x 1 2 3\n" + rows31 + row("."))
                                    << "g.txt:1: unknown header 'colour'";
    QTest::newRow("bad colour") << QString::fromStdString("color: x 1 2 256\n" + rows31 + row("."))
                                << "g.txt:1: colour component '256'";
    QTest::newRow("lid not in legend") << QString::fromStdString("lid: Q\n" + rows31 + row("."))
                                       << "g.txt:1: lid character 'Q' is not in the legend";
    QTest::newRow("lid is an eye") << QString::fromStdString("lid: E\n" + rows31 + row("."))
                                   << "g.txt:1: lid character 'E' must be an ordinary colour";
    // A file holding only a comment still fails, as a grid of 0 rows.
    QTest::newRow("no grid") << QString("// nothing\n") << "g.txt:1: the grid has 0 rows";
}

void TestArtSources::badGridsNameFileAndLine()
{
    QFETCH(QString, text);
    QFETCH(QString, message);
    try {
        parseGrid(text.toStdString(), "g.txt", sharedLegend());
        QFAIL("accepted a bad grid");
    } catch (const SourceError &e) {
        QVERIFY2(QString::fromStdString(e.what()).startsWith(message), e.what());
    }
}

void TestArtSources::badFaceCells_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    // The kind number goes to `buildKind`, which decides which cells must stay background white;
    // an empty expected message means the grid must be accepted.
    QTest::newRow("rabbit in column 2") << 1 << QString::fromStdString(faceText({{20, "..#"}}))
                                        << "k.txt:22: column 2 must be background white";
    QTest::newRow("rabbit in column 28") << 1 << QString::fromStdString(faceText({{0, std::string(28, '.') + "#"}}))
                                         << "k.txt:2: column 28 must be background white";
    // For kind 2 the pixel on grid row 7 is refused, while the same grid passes as kind 1 two rows
    // below.
    QTest::newRow("kind 2 above row 8") << 2 << QString::fromStdString(faceText({{7, "..........#"}}))
                                        << "k.txt:9: column 10 must be background white";
    QTest::newRow("kind 1 may use row 7") << 1 << QString::fromStdString(faceText({{7, "..........#"}})) << "";
    QTest::newRow("eyes without lid") << 1 << QString::fromStdString(faceText({{10, "..........E"}}, ""))
                                      << "k.txt: the eyes need a 'lid:' header";
    QTest::newRow("eye without black") << 1 << QString::fromStdString(faceText({{10, "..........b"}, {11, "..........b"}}))
                                       << "k.txt:12: the eye at column 10 has no black 'E' pixel";
    // Two eyes six rows tall, in columns 10 and 15; the builder refuses them, and its message
    // counts the pixels that change between blink frames 1 and 2.
    QTest::newRow("eye too long to blink in 4 pixels")
        << 1
        << QString::fromStdString(faceText({{10, "..........E....E"}, {11, "..........b....b"}, {12, "..........b....b"},
                                            {13, "..........b....b"}, {14, "..........b....b"}, {15, "..........E....E"}}))
        << "k.txt: blink frames 1 and 2 differ in 6 pixels";
}

void TestArtSources::badFaceCells()
{
    QFETCH(int, kind);
    QFETCH(QString, text);
    QFETCH(QString, message);
    try {
        // Only direction 2 is drawn and the other directions stay empty, so `buildKind` must
        // accept undrawn directions, as the "kind 1 may use row 7" row shows.
        std::array<std::optional<Grid>, kDrawnDirections> drawn;
        drawn[2] = parseGrid(text.toStdString(), "k.txt", sharedLegend());
        buildKind(kind, drawn);
        // Reaching this line means nothing was thrown, which passes only when no error was
        // expected.
        QVERIFY2(message.isEmpty(), "accepted a bad face cell");
    } catch (const SourceError &e) {
        // A throw passes only when an error was expected and its text starts with the expected
        // message.
        QVERIFY2(!message.isEmpty() && QString::fromStdString(e.what()).startsWith(message), e.what());
    }
}

// E b b E from the top: half closed loses the top E and the upper b, closed
// keeps the bottom E only; the lid colour fills in.
void TestArtSources::blinkOfAFourPixelEye()
{
    const Grid grid = parseGrid(faceText({{12, ".............E"}, {13, ".............b"}, {14, ".............b"},
                                          {15, ".............E"}}, "lid: p\n"),
                                "k.txt", sharedLegend());
    // Frames 0, 1 and 2 are open, half closed and closed; in column 13 the rows 12 to 15 read
    // "EbbE", "ppbE" and "pppE", where 'p' comes from the lid header.
    const auto frames = blinkFrames(grid);
    const std::string columns[3] = {"EbbE", "ppbE", "pppE"};
    for (int f = 0; f < 3; ++f)
        for (int y = 12; y <= 15; ++y)
            QCOMPARE(frames[f].px[y][13], columns[f][y - 12]);
}

// A slanted black stroke (kind 3's eyes): shortened, then a single dot.
void TestArtSources::blinkOfASlantedBlackEye()
{
    const Grid grid = parseGrid(faceText({{12, "............E"}, {13, ".............E"}, {14, "..............E"}}),
                                "k.txt", sharedLegend());
    const auto frames = blinkFrames(grid);
    // Here the default header "lid: W" supplies the fill, so the dot removed from the top of the
    // stroke becomes 'W'.
    QCOMPARE(frames[1].px[12][12], 'W');
    QCOMPARE(frames[1].px[13][13], 'E');
    QCOMPARE(frames[1].px[14][14], 'E');
    QCOMPARE(frames[2].px[13][13], 'W');
    QCOMPARE(frames[2].px[14][14], 'E');
}

void TestArtSources::lookingDownMovesEyesAndFillsWithLid()
{
    const Grid grid = parseGrid(faceText({{12, ".............E"}, {13, ".............b"}, {14, ".............E"}},
                                         "lid: w\n"),
                                "k.txt", sharedLegend());
    // Lowering by 3 moves the eye from rows 12 to 14 down to rows 15 to 17, and the three rows it
    // leaves are filled with the lid colour 'w'.
    const Grid down = withEyesLowered(grid, 3);
    const std::string column = "wwwEbE";
    for (int y = 12; y <= 17; ++y)
        QCOMPARE(down.px[y][13], column[y - 12]);
    // An eye on row 29 lowered by 3 would reach row 32, past the last of the 32 rows, so the call
    // must throw.
    const Grid low = parseGrid(faceText({{29, ".............E"}}), "k.txt", sharedLegend());
    QVERIFY_THROWS_EXCEPTION(SourceError, withEyesLowered(low, 3));
}

// The fixture's kind 1, direction 0 eye (column 13, rows 12-15) in the atlas,
// its lowered and its mirrored forms.
void TestArtSources::fixtureCellsLandWhereTheRegionsSay()
{
    const QImage image = buildAssets(Sources{kAssets / "palette.txt", kFixtures / "rabbits", kFixtures / "icons"}).atlas;
    const QRgb blue = qRgb(0, 0, 198), black = qRgb(0, 0, 0), white = qRgb(255, 255, 255);
    // Each face cell's rectangle in the atlas comes from `atlas::faceCell`, and x and y are
    // offsets inside that cell.
    auto cellAt = [&](int k, int d, int f, int x, int y) {
        const auto r = atlas::faceCell(k, d, f);
        return at(image, int(r.x) + x, int(r.y) + y);
    };
    QCOMPARE(cellAt(1, 0, 0, 13, 12), black);
    QCOMPARE(cellAt(1, 0, 0, 13, 13), blue);
    QCOMPARE(cellAt(1, 0, 1, 13, 13), white);
    QCOMPARE(cellAt(1, 0, 1, 13, 14), blue);
    QCOMPARE(cellAt(1, 0, 2, 13, 15), black);
    QCOMPARE(cellAt(1, 0, 2, 13, 14), white);
    // Direction 4 shows the same eye three rows lower: blue moves from row 13 to row 16 and row 13
    // turns white.
    QCOMPARE(cellAt(1, 4, 0, 13, 16), blue);
    QCOMPARE(cellAt(1, 4, 0, 13, 13), white);
    // Direction 1's slanted eye (16,12)-(18,14) seen from the left in direction 7.
    QCOMPARE(cellAt(1, 7, 0, 13, 13), blue);
    QCOMPARE(cellAt(1, 7, 0, 14, 12), black);
    // A `color:` header reaches the picture.
    QCOMPARE(cellAt(4, 0, 0, 15, 28), qRgb(10, 200, 30));
}

void TestArtSources::paletteOrderAndLimit()
{
    QImage image(4, 2, QImage::Format_RGB32);
    image.fill(qRgb(9, 9, 9));
    image.setPixel(0, 0, qRgb(255, 255, 255));
    image.setPixel(1, 0, qRgb(0, 0, 200));
    image.setPixel(2, 0, qRgb(200, 0, 0));
    image.setPixel(3, 0, qRgb(0, 0, 0));
    // Black takes index 0 and white index 1, though white is the first pixel of the image; entry 5
    // lies past the five colours used and holds black.
    const auto palette = atlasPalette(image);
    QCOMPARE(palette.size(), std::size_t(256));
    QCOMPARE(palette[0], qRgb(0, 0, 0));
    QCOMPARE(palette[1], qRgb(255, 255, 255));
    QCOMPARE(palette[2], qRgb(0, 0, 200));
    QCOMPARE(palette[3], qRgb(9, 9, 9));
    QCOMPARE(palette[4], qRgb(200, 0, 0));
    QCOMPARE(palette[5], qRgb(0, 0, 0));

    // Each of the 300 pixels has a different colour, more than the 256 entries a palette holds, so
    // building the palette must throw.
    QImage many(300, 1, QImage::Format_RGB32);
    for (int x = 0; x < 300; ++x)
        many.setPixel(x, 0, qRgb(x % 256, x / 256, 7));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, atlasPalette(many));
}

// What the program reads back from the file is exactly what was built.
void TestArtSources::bmpRoundTrip()
{
    const Assets assets = buildAssets(Sources{kAssets / "palette.txt", kFixtures / "rabbits", kFixtures / "icons"});
    const QByteArray bmp = encodeBmp8(assets.atlas);
    // A fixed byte count, so any change in the atlas's size or in the encoder's headers shows up
    // here.
    QCOMPARE(bmp.size(), 119862);
    const QImage back = QImage::fromData(bmp, "BMP").convertToFormat(QImage::Format_RGB32);
    // The decoded BMP must equal the atlas pixel for pixel, so the 8-bit palette has to hold every
    // colour of the atlas.
    QCOMPARE(back, assets.atlas);
}

void TestArtSources::outputIsDeterministic()
{
    const Sources sources{kAssets / "palette.txt", kFixtures / "rabbits", kFixtures / "icons"};
    const Assets a = buildAssets(sources), b = buildAssets(sources);
    // Two separate builds from the same sources must encode to identical bytes.
    QCOMPARE(encodeBmp8(a.atlas), encodeBmp8(b.atlas));
    QCOMPARE(encodeIndexedPng(a.programIcon), encodeIndexedPng(b.programIcon));
}

void TestArtSources::programIconKeepsTransparency()
{
    // A missing icons directory must still give a program icon of the same kind: 32 by 32,
    // indexed, with a transparent corner and a white centre.
    for (const auto &icons : {kFixtures / "icons", std::filesystem::path("/nonexistent")}) {
        const Assets assets = buildAssets(Sources{kAssets / "palette.txt", kFixtures / "rabbits", icons});
        const QImage icon = QImage::fromData(encodeIndexedPng(assets.programIcon), "PNG");
        QCOMPARE(icon.size(), QSize(32, 32));
        QCOMPARE(icon.format(), QImage::Format_Indexed8);
        QCOMPARE(qAlpha(icon.pixel(0, 0)), 0);
        QCOMPARE(icon.pixel(16, 16), qRgb(255, 255, 255));
    }
}

void TestArtSources::generatorRejectsBadSource()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::filesystem::path root = dir.path().toStdString();
    std::filesystem::create_directories(root / "rabbits");
    std::filesystem::copy_file(kAssets / "palette.txt", root / "palette.txt");
    std::ofstream(root / "rabbits" / "k3-d1.txt") << faceText({{20, "......Q"}});

    QProcess generator;
    generator.start(QStringLiteral(MARUMI_ATLASGEN),
                    {"--assets", dir.path(), "--out", dir.filePath("out")});
    // The generator must finish within a minute, exit non-zero, report the error on standard error
    // and leave no atlas file behind.
    QVERIFY(generator.waitForFinished(60000));
    QVERIFY(generator.exitCode() != 0);
    const QString errors = QString::fromUtf8(generator.readAllStandardError());
    QVERIFY2(errors.contains("k3-d1.txt:22: column 6: unknown character 'Q'"), qPrintable(errors));
    QVERIFY(!QFile::exists(dir.filePath("out/atlas.bmp")));
}

QTEST_GUILESS_MAIN(TestArtSources)
#include "test_art_sources.moc"
