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
// caller does: "." uses the last answer again, "a" asks and waits, "La"
// switches the motion reports on and asks, a trailing "x" switches them off
// after; "A" uses the last answer and asks ahead, "u" uses the answer to the
// question asked ahead at the tick before. A trailing "w" lets the next
// report wake the program instead of looking for reports at the next tick.
void TestPointerReads::asksWhenNeeded_data()
{
    QTest::addColumn<QString>("motion");   // '-' no report, 'm' one, 'M' a fast mouse's many
    QTest::addColumn<QString>("answers");  // 's' same place as before, 'd' elsewhere, 'n' none
    QTest::addColumn<QString>("expected");

    static_assert(PointerReads::kMaxReuse == 2, "the rows below ask ahead every fourth tick");
    QTest::newRow("resting pointer: listen from the start, ask ahead every fourth tick for warps")
        << "--------" << "ssssssss" << "La . . A u . . A";
    static_assert(PointerReads::kQuietTicks == 8 && PointerReads::kMaxReuseAtRest == 6,
                  "the rows below rest after eight quiet ticks, then ask ahead every eighth");
    QTest::newRow("a quiet second: ask ahead every eighth tick, reports wake the program between")
        << "--------------------" << "ssssssssssssssssssss"
        << "La . . A u . . A uw .w .w .w .w .w .w A uw .w .w .w";
    QTest::newRow("a report ends the rest, the next quiet second starts it again")
        << "---------m-----------" << "sssssssssdsssssssssss"
        << "La . . A u . . A uw a . . A u . . A uw .w .w .w";
    QTest::newRow("a warp seen at rest ends it too")
        << "----------------------" << "ssssssssssssssssdsssss"
        << "La . . A u . . A uw .w .w .w .w .w .w A u . . A u .";
    QTest::newRow("a warp shows in the answer to a question ahead")
        << "------" << "ssssds" << "La . . A u .";
    QTest::newRow("now and then a motion: ask at once, keep listening")
        << "---m---m" << "sssdsssd" << "La . . a . . A a";
    QTest::newRow("motion after a question ahead: its answer is dropped, ask again")
        << "----m---" << "ssssdsss" << "La . . A a . . A";
    QTest::newRow("a fast mouse: reports off, ask every tick until it rests")
        << "--MMM---" << "ssdddsss" << "La . ax a a a La .";
    QTest::newRow("no answer: reports off, on again once two answers agree")
        << "----" << "nsss" << "Lax a a La";
    QTest::newRow("no answer to a question ahead: ask again at once")
        << "------" << "ssssns" << "La . . A ax a";
}

void TestPointerReads::asksWhenNeeded()
{
    QFETCH(QString, motion);
    QFETCH(QString, answers);
    QFETCH(QString, expected);
    PointerReads reads;
    bool ahead = false;
    QStringList done;
    for (int tick = 0; tick < motion.size(); ++tick) {
        const int reports = motion[tick] == 'M' ? PointerReads::kBusyReports + 1
                            : motion[tick] == 'm' ? 1
                                                  : 0;
        const QChar answer = answers[tick];
        reads.heard(reports);
        PointerReads::Step step = PointerReads::Step::Ask;
        const auto finish = [&](QString what) { done << (reads.resting() ? what + "w" : what); };
        if (ahead && reports == 0 && answer != 'n') {
            reads.answered(true, answer == 's');
            finish("u");
            ahead = false;
            continue;
        }
        // A question ahead that got no answer is followed at once by one
        // asked and waited for; one that motion overtook is dropped.
        if (!ahead || reports > 0)
            step = reads.next(reports);
        ahead = false;
        if (step == PointerReads::Step::Reuse) {
            finish(".");
            continue;
        }
        if (step == PointerReads::Step::AskAhead) {
            finish("A");
            ahead = true;
            continue;
        }
        QString what = reads.switchOnBeforeAsking() ? "La" : "a";
        if (reads.answered(answer != 'n', answer == 's'))
            what += "x";
        finish(what);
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
