// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
// The clock's time text and what it draws into the window picture.
#include <QTest>

#include "render/atlas.h"
#include "render/clock.h"

using namespace marumi;

class TestClock : public QObject {
    Q_OBJECT
private slots:
    void timeText_data();
    void timeText();
    void drawsGlyphsAndLeavesTheGaps();
};

// The text is the hour and minute as four zero-padded digits on a 24-hour clock. Seconds and
// milliseconds are dropped, not rounded, so 23:59:59.999 gives 2359.
void TestClock::timeText_data()
{
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("text");
    QTest::newRow("midnight") << QTime(0, 0, 0) << "0000";
    QTest::newRow("five past nine") << QTime(9, 5, 59) << "0905";
    QTest::newRow("quarter past nine at night") << QTime(21, 15) << "2115";
    QTest::newRow("a minute to midnight") << QTime(23, 59, 59, 999) << "2359";
    QTest::newRow("noon, no am/pm") << QTime(12, 0) << "1200";
    QTest::newRow("ten to ten") << QTime(9, 50) << "0950";
}

void TestClock::timeText()
{
    QFETCH(QTime, time);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(clock::timeText(time.hour(), time.minute())), text);
}

void TestClock::drawsGlyphsAndLeavesTheGaps()
{
    // The odd fill colour makes any pixel the clock did not touch easy to tell apart.
    QImage window(80, 80, QImage::Format_RGB32);
    window.fill(qRgb(1, 2, 3));
    QVERIFY(clock::drawTime(window, "0905"));
    // drawTime returns whether the picture changed.
    QVERIFY(!clock::drawTime(window, "0905")); // same picture: nothing changed

    // Copies one atlas region into an image of its own, so it can be compared with the part of the
    // window where it was drawn.
    auto glyph = [](const atlas::Region &r) {
        QImage g(int(r.w), int(r.h), QImage::Format_RGB32);
        atlas::copyTo(g, 0, 0, r);
        return g;
    };
    // Each glyph's left x in the window. Digits start 9 apart, the colon sits at 38, and every
    // glyph starts on row 50 and is 11 rows tall.
    const struct {
        int x;
        atlas::Region region;
    } expected[] = {{20, atlas::digitGlyph(0)}, {29, atlas::digitGlyph(9)}, {38, atlas::kColon},
                    {42, atlas::digitGlyph(0)}, {51, atlas::digitGlyph(5)}};
    for (const auto &e : expected)
        QCOMPARE(window.copy(e.x, 50, int(e.region.w), 11), glyph(e.region));

    // Between and around the glyphs nothing is drawn.
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 80; ++x) {
            // This box takes each digit as 7 pixels wide and the colon as 2, covering rows 50 to
            // 60.
            const bool drawn = y >= 50 && y <= 60
                               && ((x >= 20 && x <= 26) || (x >= 29 && x <= 35) || x == 38
                                   || x == 39 || (x >= 42 && x <= 48) || (x >= 51 && x <= 57));
            if (!drawn)
                QCOMPARE(window.pixel(x, y), qRgb(1, 2, 3));
        }
}

// There is no application object; the QImage work in these tests needs none.
QTEST_APPLESS_MAIN(TestClock)
#include "test_clock.moc"
