// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
// The cost of one pass of the mascot window, the repaint included, on the
// offscreen platform: a pass that shows a new face (the pointer moved), and a
// pass that finds nothing to change. Run it plainly for wall time, or through
// bench/callgrind for instruction counts that repeat exactly from run to run:
// it counts only inside facePassOnce and quietPassOnce, after warm-up passes
// that go round them.
#include <QApplication>
#include <QCursor>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <memory>

#include "app/mascot.h"
#include "render/gaze.h"

using namespace marumi;

namespace {
int facePasses = 0;
int quietPasses = 0;

// The pointer swaps sides every pass, so every pass copies a different face
// and has something new to paint. Tick 1: eyes open, the same blink frame.
void facePassBody(Mascot &mascot, const QPoint &left, const QPoint &right)
{
    static bool onLeft = false;
    onLeft = !onLeft;
    QCursor::setPos(onLeft ? left : right);
    mascot.pass(1);
}

// Nothing moved: the pass works out the picture and finds it the same.
void quietPassBody(Mascot &mascot)
{
    mascot.pass(1);
}
} // namespace

// What bench/callgrind counts (by these names): one pass each.
Q_NEVER_INLINE void facePassOnce(Mascot &mascot, const QPoint &left, const QPoint &right)
{
    ++facePasses;
    facePassBody(mascot, left, right);
}

Q_NEVER_INLINE void quietPassOnce(Mascot &mascot)
{
    ++quietPasses;
    quietPassBody(mascot);
}

class TickBench : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void facePass();
    void quietPass();

private:
    QTemporaryDir dir_;
    std::unique_ptr<settings::Settings> settings_;
    std::unique_ptr<Mascot> mascot_;
    QPoint left_, right_;
};

void TickBench::initTestCase()
{
    QVERIFY(dir_.isValid());
    settings_ = std::make_unique<settings::Settings>(
        std::filesystem::path(dir_.path().toStdString()) / "marumi2.ini");
    mascot_ = std::make_unique<Mascot>(*settings_);
    mascot_->start();
    MascotWindow &window = mascot_->window();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const gaze::Point ref = gaze::referencePoint(window.place().left, window.place().top,
                                                 window.twipsX(), window.twipsY());
    left_ = QPoint(ref.x - 100, ref.y);
    right_ = QPoint(ref.x + 100, ref.y);
    // First passes bind symbols and fill caches; keep them out of the counts.
    for (int i = 0; i < 4; ++i) {
        facePassBody(*mascot_, left_, right_);
        quietPassBody(*mascot_);
    }
}

void TickBench::cleanupTestCase()
{
    mascot_.reset();
    qInfo("passes: facePass %d quietPass %d", facePasses, quietPasses);
}

void TickBench::facePass()
{
    QBENCHMARK {
        facePassOnce(*mascot_, left_, right_);
    }
}

void TickBench::quietPass()
{
    QBENCHMARK {
        quietPassOnce(*mascot_);
    }
}

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_FONT_DPI", "96");
    QApplication app(argc, argv);
    TickBench bench;
    return QTest::qExec(&bench, argc, argv);
}

#include "tick_bench.moc"
