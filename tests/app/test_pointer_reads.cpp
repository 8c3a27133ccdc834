// When a rabbit tick asks the X server for the pointer and when it may use
// the last answer again.
#include <QTest>

#include "app/pointer_reads.h"

using marumi::x11::PointerReads;

class TestPointerReads : public QObject {
    Q_OBJECT
private slots:
    void asksWhenNeeded_data();
    void asksWhenNeeded();
};

// Each case is a run of ticks: per tick, whether motion was reported and
// whether the server answered if asked; the expected column says which ticks
// asked ('A') and which reused the last answer ('.').
void TestPointerReads::asksWhenNeeded_data()
{
    QTest::addColumn<QString>("motion");   // 'm' motion reported, '-' none
    QTest::addColumn<QString>("answers");  // 'y' answered, 'n' no answer
    QTest::addColumn<QString>("expected"); // 'A' asked, '.' reused

    const int every = PointerReads::kMaxReuse + 1;
    QString still(3 * every, '-');
    QString stillAsks;
    for (int tick = 0; tick < 3 * every; ++tick)
        stillAsks += tick % every == 0 ? 'A' : '.';
    QTest::newRow("still pointer: first tick, then every few ticks for warps")
        << still << QString(still.size(), 'y') << stillAsks;
    QTest::newRow("motion asks at once and restarts the count")
        << "--m-----" << "yyyyyyyy" << "A.A...A.";
    QTest::newRow("steady motion asks every tick") << "mmmm" << "yyyy" << "AAAA";
    QTest::newRow("no answer: ask again at the next tick, motion or not")
        << "------" << "nnyyyy" << "AAA...";
    QTest::newRow("unwatchable motion counts as motion at every tick")
        << "mmmmmm" << "yyyyyy" << "AAAAAA";
}

void TestPointerReads::asksWhenNeeded()
{
    QFETCH(QString, motion);
    QFETCH(QString, answers);
    QFETCH(QString, expected);
    PointerReads reads;
    QString asked;
    for (int tick = 0; tick < motion.size(); ++tick) {
        const bool ask = reads.shouldAsk(motion[tick] == 'm');
        asked += ask ? 'A' : '.';
        if (ask)
            reads.answered(answers[tick] == 'y');
    }
    QCOMPARE(asked, expected);
}

QTEST_APPLESS_MAIN(TestPointerReads)
#include "test_pointer_reads.moc"
