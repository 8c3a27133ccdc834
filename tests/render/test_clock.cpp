// The clock's time text and what it draws into the window picture.
#include <QTest>
#include <QFile>
#include <QTemporaryDir>
#include <QTime>

#include "render/atlas.h"
#include "render/clock.h"

using namespace marumi;

class TestClock : public QObject {
    Q_OBJECT
private slots:
    void timeText_data();
    void timeText();
    void drawsGlyphsAndLeavesTheGaps();
    void currentTimeIsLocalTime();
    void localMinuteOfEachMoment();
    void nowFollowsAReloadedZoneAtOnce();
    void zoneReloadsFromTheSameFile();
};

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
    QImage window(80, 80, QImage::Format_RGB32);
    window.fill(qRgb(1, 2, 3));
    QVERIFY(clock::drawTime(window, "0905"));
    QVERIFY(!clock::drawTime(window, "0905")); // same picture: nothing changed

    auto glyph = [](const atlas::Region &r) {
        QImage g(int(r.w), int(r.h), QImage::Format_RGB32);
        atlas::copyTo(g, 0, 0, r);
        return g;
    };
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
            const bool drawn = y >= 50 && y <= 60
                               && ((x >= 20 && x <= 26) || (x >= 29 && x <= 35) || x == 38
                                   || x == 39 || (x >= 42 && x <= 48) || (x >= 51 && x <= 57));
            if (!drawn)
                QCOMPARE(window.pixel(x, y), qRgb(1, 2, 3));
        }
}

void TestClock::currentTimeIsLocalTime()
{
    // Compared with Qt's own reading of the local time; retried if a minute
    // turned over in between.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const QTime before = QTime::currentTime();
        const clock::LocalMinute now = clock::localMinuteNow();
        const QTime after = QTime::currentTime();
        if (before.minute() != after.minute())
            continue;
        QCOMPARE(now.hour, before.hour());
        QCOMPARE(now.minute, before.minute());
        const qint64 untilNext = qint64(std::chrono::duration_cast<std::chrono::milliseconds>(now.untilNext).count());
        QVERIFY(std::abs(untilNext - (60000 - before.second() * 1000 - before.msec())) < 100);
        return;
    }
    QFAIL("the minute kept turning over");
}

void TestClock::localMinuteOfEachMoment()
{
    // Each moment gives the local time of its own minute and how long that
    // minute has left, also where local minutes do not begin on UTC's; and a
    // cache of the minute gives the same.
    const std::time_t start = 1704203700; // a whole minute (2024-01-02 13:55 UTC)
    const std::time_t steps[] = {start + 30, start + 59, start + 60, start + 61, start + 30,
                                 start - 3600, start - 3599, start + 86400, start + 119, start};
    const QByteArray oldZone = qgetenv("TZ");
    for (const char *zone : {"UTC0", "JST-9", "LMT-0:19:32"}) {
        qputenv("TZ", zone);
        tzset();
        clock::MinuteCache cache; // must answer the same, back and forth in time
        auto check = [&cache](std::time_t t, long nanos) {
            std::tm local{};
            localtime_r(&t, &local);
            const clock::LocalMinute m = clock::localMinuteAt(t, nanos);
            QCOMPARE(m.hour, local.tm_hour);
            QCOMPARE(m.minute, local.tm_min);
            QCOMPARE(m.untilNext, std::chrono::seconds(60 - local.tm_sec) - std::chrono::nanoseconds(nanos));
            const clock::LocalMinute remembered = cache.at(t, nanos);
            QCOMPARE(remembered.hour, m.hour);
            QCOMPARE(remembered.minute, m.minute);
            QCOMPARE(remembered.untilNext, m.untilNext);
            // The moment the next minute begins reads as that minute.
            const std::time_t next = t + std::time_t(std::chrono::ceil<std::chrono::seconds>(m.untilNext).count());
            std::tm then{};
            localtime_r(&next, &then);
            QCOMPARE(then.tm_sec, 0);
        };
        for (const std::time_t t : steps)
            check(t, 0);
        for (std::time_t t = start; t < start + 180; ++t) // every second of three minutes
            check(t, 250000000);
    }
    if (oldZone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldZone);
    tzset();
}

void TestClock::nowFollowsAReloadedZoneAtOnce()
{
    // The minute now is remembered, but not across a new zone.
    const QByteArray oldZone = qgetenv("TZ");
    bool compared = false;
    for (int attempt = 0; attempt < 3 && !compared; ++attempt) {
        qputenv("TZ", "UTC0");
        clock::reloadTimeZone();
        const clock::LocalMinute utc = clock::localMinuteNow();
        qputenv("TZ", "JST-9");
        clock::reloadTimeZone();
        const clock::LocalMinute tokyo = clock::localMinuteNow();
        if (tokyo.minute != utc.minute)
            continue; // the minute turned over in between
        QCOMPARE(tokyo.hour, (utc.hour + 9) % 24);
        compared = true;
    }
    if (oldZone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldZone);
    clock::reloadTimeZone();
    QVERIFY2(compared, "the minute kept turning over");
}

void TestClock::zoneReloadsFromTheSameFile()
{
    // TZ names a file whose content changes under it: a reload shows the new
    // zone, though TZ itself stays the same.
    QTemporaryDir dir;
    const QString zone = dir.filePath(QStringLiteral("zone"));
    QVERIFY(QFile::copy(QStringLiteral("/usr/share/zoneinfo/Asia/Tokyo"), zone));
    const QByteArray oldZone = qgetenv("TZ");
    qputenv("TZ", ":" + zone.toLocal8Bit());
    tzset();
    const std::time_t noonUtc = 1704196800; // 2024-01-02 12:00 UTC
    QCOMPARE(clock::localMinuteAt(noonUtc, 0).hour, 21);
    QVERIFY(QFile::remove(zone));
    QVERIFY(QFile::copy(QStringLiteral("/usr/share/zoneinfo/UTC"), zone));
    clock::reloadTimeZone();
    QCOMPARE(clock::localMinuteAt(noonUtc, 0).hour, 12);
    QCOMPARE(qgetenv("TZ"), ":" + zone.toLocal8Bit());
    if (oldZone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldZone);
    tzset();
}

QTEST_APPLESS_MAIN(TestClock)
#include "test_clock.moc"
