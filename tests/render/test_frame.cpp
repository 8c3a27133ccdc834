// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
// What a tick shows, as one function of the tick's number, the pointer, the
// window's place, the rabbit kind and the local time.
#include <QTest>

#include "render/frame.h"
#include "render/layout.h"

using namespace marumi;

class TestFrame : public QObject {
    Q_OBJECT
private slots:
    void frameAt_data();
    void frameAt();
    void drawChangesOnlyWhatDiffers();
    void drawFromTheFrameShown();
};

void TestFrame::frameAt_data()
{
    QTest::addColumn<qint64>("tick");
    QTest::addColumn<QPoint>("offset"); // pointer from the gaze point, screen y down
    QTest::addColumn<int>("kind");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<int>("direction");
    QTest::addColumn<int>("blinkCount");
    QTest::addColumn<int>("blinkFrame");
    QTest::addColumn<QPoint>("cell"); // the face cell's corner in the atlas
    QTest::addColumn<QString>("text");
    // The window at (7200, 5400) twips, 15 a pixel: the gaze point is (508, 381).
    QTest::newRow("the first picture") << 0LL << QPoint(0, 0) << 1 << QTime(21, 15) << 0 << 1 << 0
                                       << QPoint(0, 0) << "2115";
    QTest::newRow("last open tick") << 49LL << QPoint(5, 0) << 1 << QTime(9, 5) << 2 << 50 << 0
                                    << QPoint(64, 0) << "0905";
    QTest::newRow("half closed") << 50LL << QPoint(5, 0) << 2 << QTime(9, 5) << 2 << 51 << 1
                                 << QPoint(64, 128) << "0905";
    QTest::newRow("closed") << 51LL << QPoint(-100, -100) << 4 << QTime(0, 0) << 7 << 52 << 2
                            << QPoint(224, 352) << "0000";
    QTest::newRow("half closed again") << 52LL << QPoint(0, 5) << 3 << QTime(23, 59) << 4 << 53 << 1
                                       << QPoint(128, 224) << "2359";
    QTest::newRow("open again") << 53LL << QPoint(-5, 0) << 3 << QTime(12, 0) << 6 << 1 << 0
                                << QPoint(192, 192) << "1200";
    QTest::newRow("a day of ticks later") << 691200LL << QPoint(17, -41) << 1 << QTime(0, 1) << 0
                                          << 28 << 0 << QPoint(0, 0) << "0001";
    QTest::newRow("an unknown kind: outside the faces") << 1LL << QPoint(100, 100) << 7 << QTime(1, 2)
                                                        << 3 << 2 << 0 << QPoint(96, 576) << "0102";
}

void TestFrame::frameAt()
{
    QFETCH(qint64, tick);
    QFETCH(QPoint, offset);
    QFETCH(int, kind);
    QFETCH(QTime, time);
    QFETCH(int, direction);
    QFETCH(int, blinkCount);
    QFETCH(int, blinkFrame);
    QFETCH(QPoint, cell);
    QFETCH(QString, text);
    frame::Inputs in;
    in.tick = tick;
    in.pointer = {508 + offset.x(), 381 + offset.y()};
    in.leftTwips = 7200;
    in.topTwips = 5400;
    in.rabbitKind = kind;
    in.hour = time.hour();
    in.minute = time.minute();
    const frame::Frame f = frame::frameAt(in);
    QCOMPARE(f.direction, direction);
    QCOMPARE(f.blinkCount, blinkCount);
    QCOMPARE(f.blinkFrame, blinkFrame);
    QCOMPARE(QPoint(int(f.face.x), int(f.face.y)), cell);
    QCOMPARE(QString::fromStdString(f.time), text);
}

void TestFrame::drawChangesOnlyWhatDiffers()
{
    QImage picture(80, 80, QImage::Format_RGB32);
    picture.fill(Qt::black);
    frame::Inputs in;
    in.hour = 9;
    in.minute = 5;
    const frame::Frame first = frame::frameAt(in);
    frame::Changed changed = frame::draw(picture, first);
    QVERIFY(changed.clock && changed.face());
    changed = frame::draw(picture, first);
    QVERIFY(!changed.clock && !changed.face());
    in.minute = 6;
    changed = frame::draw(picture, frame::frameAt(in));
    QVERIFY(changed.clock && !changed.face());
    in.tick = 51; // eyes half closed
    QImage before = picture.copy();
    changed = frame::draw(picture, frame::frameAt(in));
    QVERIFY(!changed.clock && changed.face());
    // Only the eyes' rows changed, and all of them are in the span told.
    QVERIFY(changed.faceTop >= layout::kFace.y);
    QVERIFY(changed.faceTop + changed.faceRows <= layout::kFace.y + layout::kFace.h);
    QVERIFY(changed.faceRows < layout::kFace.h);
    for (int y = 0; y < picture.height(); ++y) {
        const bool told = y >= changed.faceTop && y < changed.faceTop + changed.faceRows;
        if (!told)
            QCOMPARE(picture.copy(0, y, 80, 1), before.copy(0, y, 80, 1));
    }
    QVERIFY(picture.copy(0, changed.faceTop, 80, 1) != before.copy(0, changed.faceTop, 80, 1));
    const int bottom = changed.faceTop + changed.faceRows - 1;
    QVERIFY(picture.copy(0, bottom, 80, 1) != before.copy(0, bottom, 80, 1));
}

// Given the frame the picture shows, a drawing tells just the parts that
// differ from it, and leaves the picture as a whole drawing would.
void TestFrame::drawFromTheFrameShown()
{
    QImage picture(80, 80, QImage::Format_RGB32);
    picture.fill(Qt::black);
    frame::Inputs in;
    in.hour = 9;
    in.minute = 5;
    const frame::Frame shown = frame::frameAt(in);
    frame::draw(picture, shown);
    const QImage drawn = picture.copy();
    frame::Changed changed = frame::draw(picture, shown, &shown);
    QVERIFY(!changed.clock && !changed.face());
    QCOMPARE(picture, drawn);

    in.minute = 6;
    const frame::Frame next = frame::frameAt(in);
    changed = frame::draw(picture, next, &shown);
    QVERIFY(changed.clock && !changed.face());
    QImage full = drawn.copy();
    frame::draw(full, next);
    QCOMPARE(picture, full);

    in.tick = 52; // eyes closed: the face, not the clock
    const frame::Frame closed = frame::frameAt(in);
    changed = frame::draw(picture, closed, &next);
    QVERIFY(!changed.clock && changed.face());
    frame::draw(full, closed);
    QCOMPARE(picture, full);
}

QTEST_APPLESS_MAIN(TestFrame)
#include "test_frame.moc"
