#pragma once
// Runs the mascot's passes on the 125 ms grid, and only when one could
// change the picture: the next change of blink frame, the next local minute,
// or sooner when something asks (the pointer moved, the window moved, a new
// rabbit, the clock was set). Between passes the program sleeps.
#include <functional>

#include <QObject>
#include <QTimer>

#include "app/tick_grid.h"

namespace marumi {

class PassDriver : public QObject {
    Q_OBJECT
public:
    // Draws the picture of grid tick `tick` and says what it leaves waiting.
    using Pass = std::function<PassWants(std::int64_t tick)>;

    explicit PassDriver(QObject *parent = nullptr);

    // The grid starts now, at tick 0, whose picture the caller has drawn;
    // `wants` is what that picture left waiting.
    void start(Pass pass, const PassWants &wants);
    void stop();

    // A pass at the next tick of the grid.
    void requestPass();

    // The tick the next pass is due at (for tests), or -1 when stopped.
    std::int64_t dueTick() const { return timer_.isActive() ? due_ : -1; }
    std::int64_t lastTick() const { return last_; }

    static Nanoseconds now();

private:
    void runDue();
    void scheduleAt(std::int64_t tick);

    // How late after its tick a pass may run for the passes after it to
    // keep that lateness, on a timer that repeats every tick.
    static constexpr Nanoseconds kEveryTickSlack = std::chrono::milliseconds(4);

    QTimer timer_;
    bool everyTick_ = false; // timer_ repeats every tick
    TickGrid grid_;
    Pass pass_;
    std::int64_t last_ = 0; // the tick of the last pass
    std::int64_t due_ = 0;  // the tick of the next
};

} // namespace marumi
