// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
// Reading the pointer's place from the body of a motion record: the root
// coordinates of the last whole motion event, in either byte order, past
// anything else the record holds.
// And when the server may still hold records of device motion back, so that
// the mascot has to ask for them.
#include <QTest>

#include <cstdint>

#include "app/pointer/pointer_records.h"

using marumi::x11::HeldRecords;
using marumi::x11::lastMotion;

namespace {
// One 32-byte core event of `type` with root-x and root-y at bytes 20 and 22,
// little- or big-endian.
QByteArray coreEvent(std::uint8_t type, std::int16_t rootX, std::int16_t rootY, bool bigEndian = false)
{
    QByteArray e(32, '\0');
    e[0] = char(type);
    auto put16 = [&](int at, std::int16_t v) {
        const auto u = static_cast<std::uint16_t>(v);
        e[at + (bigEndian ? 1 : 0)] = char(u & 0xff);
        e[at + (bigEndian ? 0 : 1)] = char(u >> 8);
    };
    put16(20, rootX);
    put16(22, rootY);
    return e;
}

// A generic event with `words` 4-byte words after its 32 bytes; its body
// holds bytes that would read as a motion if taken for one.
QByteArray genericEvent(std::uint32_t words, bool bigEndian = false)
{
    QByteArray e = coreEvent(35, 0, 0, bigEndian);
    for (int i = 0; i < 4; ++i)
        e[4 + i] = char((words >> (bigEndian ? 24 - 8 * i : 8 * i)) & 0xff);
    e += coreEvent(6, 999, 999, bigEndian).left(int(words * 4));
    return e;
}

} // namespace

class TestPointerRecords : public QObject {
    Q_OBJECT
private slots:
    void lastMotionIn_data();
    void lastMotionIn();
    void recordsHeldBack_data();
    void recordsHeldBack();
};

void TestPointerRecords::lastMotionIn_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("swapped"); // the data is in the other byte order than ours
    QTest::addColumn<bool>("found");
    QTest::addColumn<int>("x"); // when not found: left as it was, 7
    QTest::addColumn<int>("y");

    // The events in our own byte order, and in the other one.
    const bool big = Q_BYTE_ORDER == Q_BIG_ENDIAN;
    QTest::newRow("one motion") << coreEvent(6, 100, 200, big) << false << true << 100 << 200;
    QTest::newRow("the last of several motions")
        << coreEvent(6, 1, 2, big) + coreEvent(6, 3, 4, big) + coreEvent(6, 5, 6, big) << false << true << 5 << 6;
    QTest::newRow("a sent motion counts (top bit of the type)")
        << coreEvent(0x80 | 6, 11, 12, big) << false << true << 11 << 12;
    QTest::newRow("left of and above the first screen")
        << coreEvent(6, -5, -1280, big) << false << true << -5 << -1280;
    QTest::newRow("other byte order")
        << coreEvent(6, 0x0102, 0x0304, !big) << true << true << 0x0102 << 0x0304;
    QTest::newRow("other events are passed over")
        << coreEvent(6, 1, 2, big) + coreEvent(4, 50, 60, big) << false << true << 1 << 2;
    QTest::newRow("a generic event is passed over whole")
        << genericEvent(2, big) + coreEvent(6, 8, 9, big) << false << true << 8 << 9;
    QTest::newRow("a generic event in the other byte order")
        << genericEvent(2, !big) + coreEvent(6, 8, 9, !big) << true << true << 8 << 9;
    QTest::newRow("a generic event longer than the data ends the reading")
        << coreEvent(6, 1, 2, big) + genericEvent(2, big).left(40) << false << true << 1 << 2;
    QTest::newRow("a cut-off event is not read")
        << coreEvent(6, 1, 2, big) + coreEvent(6, 3, 4, big).left(31) << false << true << 1 << 2;
    QTest::newRow("no motion: the place stays") << coreEvent(5, 1, 2, big) << false << false << 7 << 7;
    QTest::newRow("nothing") << QByteArray() << false << false << 7 << 7;
}

void TestPointerRecords::lastMotionIn()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, swapped);
    QFETCH(bool, found);
    QFETCH(int, x);
    QFETCH(int, y);
    std::int16_t gotX = 7, gotY = 7;
    QCOMPARE(lastMotion(reinterpret_cast<const std::uint8_t *>(data.constData()),
                        std::size_t(data.size()), swapped, gotX, gotY),
             found);
    QCOMPARE(int(gotX), x);
    QCOMPARE(int(gotY), y);
}

void TestPointerRecords::recordsHeldBack_data()
{
    // What the feed went through, step by step: a read that brought device
    // motion, records, both or nothing; a reply asked for; a pass that
    // asked and starts over.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("held");

    QTest::newRow("a lone move on a quiet display") << QStringList{"motion"} << true;
    QTest::newRow("held until records come") << QStringList{"motion", "nothing"} << true;
    QTest::newRow("records unasked came with it: a busy desktop") << QStringList{"motion+records"} << false;
    QTest::newRow("after we asked, the records may be only ours")
        << QStringList{"ask", "motion+records"} << true;
    QTest::newRow("the records asked for came, no motion since")
        << QStringList{"motion", "ask", "records"} << false;
    QTest::newRow("records alone: a program's warp") << QStringList{"records"} << false;
    QTest::newRow("a pass that asked starts over") << QStringList{"motion", "ask", "clear", "nothing"} << false;
    QTest::newRow("a busy desktop again after our asking")
        << QStringList{"ask", "records", "motion+records"} << false;
}

void TestPointerRecords::recordsHeldBack()
{
    QFETCH(QStringList, steps);
    QFETCH(bool, held);
    HeldRecords records;
    for (const QString &step : steps) {
        if (step == QLatin1String("ask"))
            records.asked();
        else if (step == QLatin1String("clear"))
            records.clear();
        else
            records.heard(step.startsWith(QLatin1String("motion")), step.endsWith(QLatin1String("records")));
    }
    QCOMPARE(records.held(), held);
}

QTEST_APPLESS_MAIN(TestPointerRecords)
#include "test_pointer_records.moc"
