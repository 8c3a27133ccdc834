// When a rabbit tick asks the X server for the pointer, when it may use the
// last answer again, and when it listens for motion reports.
#include <QTest>

#include "app/pointer_reads.h"

using marumi::x11::PointerReads;

class TestPointerReads : public QObject {
    Q_OBJECT
private slots:
    void asksWhenNeeded_data();
    void asksWhenNeeded();
};

// Each case is a run of ticks. Per tick: whether motion was reported, and
// what the server answered if asked. The expected column gives per tick what
// the caller does: "." uses the last answer again, "a" asks, "La" switches
// the motion reports on and asks, a trailing "x" switches them off after.
void TestPointerReads::asksWhenNeeded_data()
{
    QTest::addColumn<QString>("motion");   // 'm' reported, '-' none
    QTest::addColumn<QString>("answers");  // 's' same place as before, 'd' elsewhere, 'n' none
    QTest::addColumn<QString>("expected");

    static_assert(PointerReads::kMaxReuse == 3, "the rows below spell out every fourth tick");
    QTest::newRow("resting pointer: listen once still, then ask every fourth tick for warps")
        << "------------" << "ssssssssssss" << "a a La . . . a . . . a .";
    QTest::newRow("a report asks at once; moving switches reports off until still again")
        << "-----m----" << "sssssddsss" << "a a La . . ax a a La .";
    QTest::newRow("a warp found by the fourth-tick read switches reports off too")
        << "--------" << "ssssssds" << "a a La . . . ax a";
    QTest::newRow("moving again just as reports go on")
        << "------" << "ssdsss" << "a a Lax a La .";
    QTest::newRow("no answer: the next answer is not compared with anything")
        << "-----" << "nssss" << "a a a La .";
    QTest::newRow("reports while not listening change nothing")
        << "mmmm-" << "sdsss" << "a a a La .";
}

void TestPointerReads::asksWhenNeeded()
{
    QFETCH(QString, motion);
    QFETCH(QString, answers);
    QFETCH(QString, expected);
    PointerReads reads;
    QStringList done;
    for (int tick = 0; tick < motion.size(); ++tick) {
        if (!reads.shouldAsk(motion[tick] == 'm')) {
            done << ".";
            continue;
        }
        QString step = reads.switchOnBeforeAsking() ? "La" : "a";
        const QChar answer = answers[tick];
        if (reads.answered(answer != 'n', answer == 's'))
            step += "x";
        done << step;
    }
    QCOMPARE(done.join(' '), expected);
}

QTEST_APPLESS_MAIN(TestPointerReads)
#include "test_pointer_reads.moc"
