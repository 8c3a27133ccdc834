// The cost of one timer pass of the mascot window, the repaint included, on
// the offscreen platform: one DrawRabbit and one DrawClock. Run it plainly for
// wall time, or through bench/callgrind for instruction counts that repeat
// exactly from run to run: it counts only inside rabbitPassOnce and
// clockPassOnce, after warm-up passes that go round them.
#include <QApplication>
#include <QCursor>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <memory>

#include "app/mascot_window.h"
#include "render/gaze.h"

using namespace marumi;

namespace {
// Where the clock lands in the window.
constexpr QRect kClockArea{20, 50, 38, 11};

int rabbitPasses = 0;
int clockPasses = 0;

// The pointer swaps sides every pass, so every pass copies a different face
// and DrawRabbit always has something new to paint.
void rabbitPassBody(MascotWindow &window, const QPoint &left, const QPoint &right)
{
    static bool onLeft = false;
    onLeft = !onLeft;
    QCursor::setPos(onLeft ? left : right);
    window.DrawRabbit();
}

// Within one minute the clock's pixels do not change; the paint is forced so
// the figure holds what a tick with a new minute costs.
void clockPassBody(MascotWindow &window)
{
    window.DrawClock();
    window.refresh(kClockArea);
}
} // namespace

// What bench/callgrind counts (by these names): one pass each.
Q_NEVER_INLINE void rabbitPassOnce(MascotWindow &window, const QPoint &left, const QPoint &right)
{
    ++rabbitPasses;
    rabbitPassBody(window, left, right);
}

Q_NEVER_INLINE void clockPassOnce(MascotWindow &window)
{
    ++clockPasses;
    clockPassBody(window);
}

class TickBench : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void rabbitPass();
    void clockPass();

private:
    QTemporaryDir dir_;
    std::unique_ptr<settings::Settings> settings_;
    Module1 module_;
    std::unique_ptr<MascotWindow> window_;
    QPoint left_, right_;
};

void TickBench::initTestCase()
{
    QVERIFY(dir_.isValid());
    settings_ = std::make_unique<settings::Settings>(
        std::filesystem::path(dir_.path().toStdString()) / "marumi2.ini");
    window_ = std::make_unique<MascotWindow>(module_, *settings_);
    window_->load();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    const gaze::Point ref = gaze::referencePoint(window_->left(), window_->top(),
                                                 module_.intTwipsX, module_.intTwipsY);
    left_ = QPoint(ref.x - 100, ref.y);
    right_ = QPoint(ref.x + 100, ref.y);
    // First passes bind symbols and fill caches; keep them out of the counts.
    for (int i = 0; i < 4; ++i) {
        rabbitPassBody(*window_, left_, right_);
        clockPassBody(*window_);
    }
}

void TickBench::cleanupTestCase()
{
    window_.reset();
    qInfo("passes: rabbitPass %d clockPass %d", rabbitPasses, clockPasses);
}

void TickBench::rabbitPass()
{
    QBENCHMARK {
        rabbitPassOnce(*window_, left_, right_);
    }
}

void TickBench::clockPass()
{
    QBENCHMARK {
        clockPassOnce(*window_);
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
