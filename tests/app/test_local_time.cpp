// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
//
// The local minute the clock shows: of each moment, now, and after the
// time zone was loaded afresh.
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTime>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <sys/stat.h>

#include "app/clock_watch.h"

using namespace marumi;

class TestLocalTime : public QObject {
    Q_OBJECT
private slots:
    void currentTimeIsLocalTime();
    void localMinuteOfEachMoment();
    void nowFollowsAReloadedZoneAtOnce();
    void zoneReloadsFromTheSameFile();
    void aZoneFileThatIsNoFileIsNotRead();
};

void TestLocalTime::currentTimeIsLocalTime()
{
    // Compared with Qt's own reading of the local time; retried if a minute
    // turned over in between.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const QTime before = QTime::currentTime();
        const LocalMinute now = localMinuteNow();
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

void TestLocalTime::localMinuteOfEachMoment()
{
    // Each moment gives the local time of its own minute and how long that
    // minute has left, also where local minutes do not begin on UTC's.
    const std::time_t start = 1704203700; // a whole minute (2024-01-02 13:55 UTC)
    const std::time_t steps[] = {start + 30, start + 59, start + 60, start + 61, start + 30,
                                 start - 3600, start - 3599, start + 86400, start + 119, start};
    const QByteArray oldZone = qgetenv("TZ");
    for (const char *zone : {"UTC0", "JST-9", "LMT-0:19:32"}) {
        qputenv("TZ", zone);
        tzset();
        auto check = [](std::time_t t, long nanos) {
            std::tm local{};
            localtime_r(&t, &local);
            const LocalMinute m = localMinuteAt(t, nanos);
            QCOMPARE(m.hour, local.tm_hour);
            QCOMPARE(m.minute, local.tm_min);
            QCOMPARE(m.untilNext, std::chrono::seconds(60 - local.tm_sec) - std::chrono::nanoseconds(nanos));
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

void TestLocalTime::nowFollowsAReloadedZoneAtOnce()
{
    // A new zone shows in the very next reading.
    const QByteArray oldZone = qgetenv("TZ");
    bool compared = false;
    for (int attempt = 0; attempt < 3 && !compared; ++attempt) {
        qputenv("TZ", "UTC0");
        reloadTimeZone();
        const LocalMinute utc = localMinuteNow();
        qputenv("TZ", "JST-9");
        reloadTimeZone();
        const LocalMinute tokyo = localMinuteNow();
        if (tokyo.minute != utc.minute)
            continue; // the minute turned over in between
        QCOMPARE(tokyo.hour, (utc.hour + 9) % 24);
        compared = true;
    }
    if (oldZone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldZone);
    reloadTimeZone();
    QVERIFY2(compared, "the minute kept turning over");
}

void TestLocalTime::zoneReloadsFromTheSameFile()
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
    QCOMPARE(localMinuteAt(noonUtc, 0).hour, 21);
    QVERIFY(QFile::remove(zone));
    QVERIFY(QFile::copy(QStringLiteral("/usr/share/zoneinfo/UTC"), zone));
    reloadTimeZone();
    QCOMPARE(localMinuteAt(noonUtc, 0).hour, 12);
    QCOMPARE(qgetenv("TZ"), ":" + zone.toLocal8Bit());
    if (oldZone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldZone);
    tzset();
}

void TestLocalTime::aZoneFileThatIsNoFileIsNotRead()
{
    // A FIFO where the zone file should be: the C library's read of it would
    // wait for a writer for good. UTC is shown instead until the file is a
    // file again, and TZ reads as it did for whoever looks at it then.
    QTemporaryDir dir;
    const QString zone = dir.filePath(QStringLiteral("zone"));
    const QByteArray tz = ":" + zone.toLocal8Bit();
    QCOMPARE(::mkfifo(QFile::encodeName(zone).constData(), 0644), 0);
    const QByteArray oldZone = qgetenv("TZ");
    qputenv("TZ", tz);
    const std::time_t noonUtc = 1704196800; // 2024-01-02 12:00 UTC
    reloadTimeZone();
    QCOMPARE(localMinuteAt(noonUtc, 0).hour, 12);
    QCOMPARE(ClockWatch::zoneFile(), zone);
    reloadTimeZone(); // and again, while it is still one
    QCOMPARE(localMinuteAt(noonUtc, 0).hour, 12);

    QVERIFY(QFile::remove(zone));
    QVERIFY(QFile::copy(QStringLiteral("/usr/share/zoneinfo/Asia/Tokyo"), zone));
    reloadTimeZone();
    QCOMPARE(localMinuteAt(noonUtc, 0).hour, 21);
    QCOMPARE(qgetenv("TZ"), tz);
    if (oldZone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldZone);
    tzset();
}

QTEST_GUILESS_MAIN(TestLocalTime)
#include "test_local_time.moc"
