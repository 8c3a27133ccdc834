// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
// The program icon in the icon theme's sizes, as committed in assets/ and
// installed: each size crisp, the whole-factor sizes the 32-pixel icon's own
// pixels, the others drawn (not the placeholder circle), and their sources
// read at their own size.
#include <QImage>
#include <QTest>

#include <set>

#include "tools/art_source.h"
#include "tools/atlas_builder.h"

using namespace marumi::art;

namespace {

const std::filesystem::path kAssets = MARUMI_ASSETS_DIR;

QImage committed(int size)
{
    const std::string name = size == 32 ? "marumi2.png" : "marumi2-" + std::to_string(size) + ".png";
    return QImage(QString::fromStdString((kAssets / name).string())).convertToFormat(QImage::Format_ARGB32);
}

// `rows` rows of white pixels, `size` wide but the first, which is `rowLength`.
std::string filledGrid(int size, int rowLength, int rows)
{
    std::string text;
    for (int y = 0; y < rows; ++y)
        text += std::string(std::size_t(y == 0 ? rowLength : size), 'W') + "\n";
    return text;
}

} // namespace

class TestThemeIcons : public QObject {
    Q_OBJECT
private slots:
    void everySizeIsCrisp_data();
    void everySizeIsCrisp();
    void sourcesAreReadAtTheirSize_data();
    void sourcesAreReadAtTheirSize();
};

void TestThemeIcons::everySizeIsCrisp_data()
{
    QTest::addColumn<int>("size");
    for (const int size : kThemeIconSizes)
        QTest::newRow(qPrintable(QStringLiteral("%1 px").arg(size))) << size;
}

void TestThemeIcons::everySizeIsCrisp()
{
    QFETCH(int, size);
    const QImage icon = committed(size);
    QCOMPARE(icon.size(), QSize(size, size));

    // Only the legend's colours, each fully opaque, or fully transparent:
    // nothing a smoothing scale or a soft edge would leave.
    const Legend legend = loadLegend(kAssets / "palette.txt");
    std::set<QRgb> colours;
    for (const auto &[c, colour] : legend)
        if (!colour.transparent)
            colours.insert(colour.rgb());
    std::set<QRgb> used;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const QRgb pixel = icon.pixel(x, y);
            if (qAlpha(pixel) == 0)
                continue;
            QVERIFY2(qAlpha(pixel) == 255 && colours.count(pixel),
                     qPrintable(QStringLiteral("(%1, %2) is %3").arg(x).arg(y).arg(pixel, 8, 16)));
            used.insert(pixel);
        }
    QCOMPARE(qAlpha(icon.pixel(0, 0)), 0); // round: the corners show through

    if (isScaledIconSize(size)) {
        QCOMPARE(icon, committed(32).scaled(size, size, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    } else {
        // A rabbit with pink ears and black eyes, not the white circle that
        // stands in for a missing drawing.
        QVERIFY(used.count(legend.at('p').rgb()));
        QVERIFY(used.count(legend.at('#').rgb()));
        QVERIFY(used.count(legend.at('W').rgb()));
    }
}

void TestThemeIcons::sourcesAreReadAtTheirSize_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("rowLength");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("error"); // empty: accepted
    QTest::newRow("16 of 16") << 16 << 16 << 16 << QString();
    QTest::newRow("48 of 48") << 48 << 48 << 48 << QString();
    QTest::newRow("a 32-wide row in a 16 grid") << 16 << 32 << 16
                                               << "g.txt:1: grid row 1 has 32 characters, expected 16";
    QTest::newRow("too few rows") << 22 << 22 << 21 << "g.txt:21: the grid has 21 rows, expected 22";
    QTest::newRow("too many rows") << 24 << 24 << 25 << "g.txt:25: more than 24 grid rows";
}

void TestThemeIcons::sourcesAreReadAtTheirSize()
{
    QFETCH(int, size);
    QFETCH(int, rowLength);
    QFETCH(int, rows);
    QFETCH(QString, error);
    const Legend legend = loadLegend(kAssets / "palette.txt");
    const std::string text = filledGrid(size, rowLength, rows);
    try {
        const Grid grid = parseGrid(text, "g.txt", legend, Transparency::Allowed, size);
        QVERIFY2(error.isEmpty(), "accepted");
        QCOMPARE(grid.size, size);
        QCOMPARE(int(grid.px.size()), size);
        QCOMPARE(int(grid.px.back().size()), size);
    } catch (const SourceError &e) {
        QCOMPARE(QString::fromStdString(e.what()), error);
    }
}

QTEST_GUILESS_MAIN(TestThemeIcons)
#include "test_theme_icons.moc"
