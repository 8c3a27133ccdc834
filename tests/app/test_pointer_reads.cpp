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
    void sentAfterAnswer_data();
    void sentAfterAnswer();
};

// Each case is a run of ticks. Per tick: the motion reports read, and what
// the server answered if asked. The expected column gives per tick what the
// caller does: "." uses the last answer again, "a" asks, "La" switches the
// motion reports on and asks, a trailing "x" switches them off after.
void TestPointerReads::asksWhenNeeded_data()
{
    QTest::addColumn<QString>("motion");   // '-' no report, 'm' one, 'M' a fast mouse's many
    QTest::addColumn<QString>("answers");  // 's' same place as before, 'd' elsewhere, 'n' none
    QTest::addColumn<QString>("expected");

    static_assert(PointerReads::kMaxReuse == 3, "the rows below spell out every fourth tick");
    QTest::newRow("resting pointer: listen from the start, ask every fourth tick for warps")
        << "--------" << "ssssssss" << "La . . . a . . .";
    QTest::newRow("now and then a motion: ask at once, keep listening")
        << "---m---m" << "sssdsssd" << "La . . a . . . a";
    QTest::newRow("a warp found by the fourth-tick read")
        << "------" << "ssssds" << "La . . . a .";
    QTest::newRow("a fast mouse: reports off, ask every tick until it rests")
        << "--MMM---" << "ssdddsss" << "La . ax a a a La .";
    QTest::newRow("no answer: reports off, on again once two answers agree")
        << "----" << "nsss" << "Lax a a La";
}

void TestPointerReads::asksWhenNeeded()
{
    QFETCH(QString, motion);
    QFETCH(QString, answers);
    QFETCH(QString, expected);
    PointerReads reads;
    QStringList done;
    for (int tick = 0; tick < motion.size(); ++tick) {
        const int reports = motion[tick] == 'M' ? PointerReads::kBusyReports + 1
                            : motion[tick] == 'm' ? 1
                                                  : 0;
        if (!reads.shouldAsk(reports)) {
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

// A report counts as motion after an answer when the server had handled the
// question before it sent the report, also where the 32-bit numbers wrap.
void TestPointerReads::sentAfterAnswer_data()
{
    QTest::addColumn<unsigned int>("event");
    QTest::addColumn<unsigned int>("asked");
    QTest::addColumn<bool>("after");
    QTest::newRow("sent while the question was the last one handled") << 500u << 500u << true;
    QTest::newRow("sent after a later request") << 502u << 500u << true;
    QTest::newRow("sent before the question was handled") << 499u << 500u << false;
    QTest::newRow("long before") << 3u << 500u << false;
    QTest::newRow("after, across the wrap") << 2u << 0xfffffffeu << true;
    QTest::newRow("before, across the wrap") << 0xfffffffeu << 2u << false;
}

void TestPointerReads::sentAfterAnswer()
{
    QFETCH(unsigned int, event);
    QFETCH(unsigned int, asked);
    QFETCH(bool, after);
    QCOMPARE(marumi::x11::sentAfter(event, asked), after);
}

QTEST_APPLESS_MAIN(TestPointerReads)
#include "test_pointer_reads.moc"
