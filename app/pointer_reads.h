#pragma once
// When the rabbit's tick has to ask the X server where the pointer is, and
// when it listens for device motion, on a server that keeps no records of
// pointer motion (where it does, see pointer_records.h: nobody asks).
//
// Asking is a round trip: the server and the mascot each wake up for it,
// eight times a second, also while nobody touches the mouse. While the
// pointer rests, the server is asked to report motion of any pointing device
// (XInput raw motion); those reports are read at the next tick, never waited
// for, and a tick with none since the last answer uses that answer again.
// A program can still move the pointer without a device (a warp), which no
// report shows, so every kMaxReuse + 2 ticks the position is asked for
// ahead: the question goes out at one tick, nobody waits for the answer,
// and the next tick takes it when no report came after it.
//
// A question, even one nobody waits for, wakes the X server, and that costs
// about what a wake-up of our own costs; looking for reports costs a call at
// every tick. Once a second has passed without reports and without a warp
// (a pointer at rest), questions ahead go out every kMaxReuseAtRest + 2
// ticks instead, and the program stops looking for reports and lets the next
// one wake it, except while the answer to a question asked ahead is on its
// way (that answer must not wake it). The first report or warp ends the rest.
// A moving pointer so costs no wake-ups besides the ticks, but for the one
// report that ends a rest.
//
// Reports of a fast mouse (hundreds a second) would only cost reading while
// every tick asks anyway: a tick that finds more than kBusyReports switches
// them off, and they go on again, together with a question, once two
// answers in a row found the pointer in one place.
#include <algorithm>

namespace marumi::x11 {

// Whether the server sent something after it answered question `asked`: an
// event carries the sequence number of the last request the server had
// handled. Both are the low 32 bits of counts that may wrap.
constexpr bool sentAfter(unsigned int eventSequence, unsigned int asked)
{
    return static_cast<int>(eventSequence - asked) >= 0;
}

// Ticks in a row without motion, counted up to a second's worth: after that
// the pointer rests.
class QuietTicks {
public:
    static constexpr int kQuietTicks = 8; // a second without motion: a resting pointer

    // At every tick: whether motion was seen since the tick before.
    void tick(bool moved) { count_ = moved ? 0 : std::min(count_ + 1, kQuietTicks); }
    void moved() { count_ = 0; }
    bool resting() const { return count_ >= kQuietTicks; }

private:
    int count_ = 0;
};

class PointerReads {
public:
    // A question ahead every 4 ticks of 125 ms: a warp shows within 0.625 s;
    // at rest every 8 ticks, within 1.125 s.
    static constexpr int kMaxReuse = 2;
    static constexpr int kMaxReuseAtRest = 6;
    static constexpr int kBusyReports = 8; // a tick's worth from a 64 Hz device
    static constexpr int kQuietTicks = QuietTicks::kQuietTicks;

    enum class Step {
        Reuse,    // use the last answer
        AskAhead, // use the last answer, and ask for the next tick
        Ask,      // ask now and wait for the answer
    };

    // reports: motion reports read since the last answer (none are read
    // while not listening). A question asked ahead is settled before: its
    // answer is taken (answered()) when no report came after it, else this
    // decides.
    Step next(int reports)
    {
        ahead_ = false;
        busy_ = listening_ && reports > kBusyReports;
        if (!known_ || !listening_ || reports > 0)
            return Step::Ask;
        if (reused_ >= (quiet_.resting() ? kMaxReuseAtRest : kMaxReuse)) {
            ahead_ = true;
            return Step::AskAhead;
        }
        ++reused_;
        return Step::Reuse;
    }

    // At every tick, first: the motion reports read since the tick before.
    void heard(int reports) { quiet_.tick(reports > 0); }

    // After a tick: whether the pointer rests, so that the next report is
    // left to wake the program rather than looked for at the next tick.
    bool resting() const { return listening_ && !ahead_ && quiet_.resting(); }

    // Whether reports are on and have been since before the last answer:
    // then any motion after that answer is reported.
    bool listening() const { return listening_; }

    // Called before asking, when reports can be had at all. Returns whether
    // to switch them on now, in front of the question.
    bool switchOnBeforeAsking()
    {
        if (on_ || !still_)
            return false;
        on_ = true;
        return true;
    }

    // After asking: whether an answer came, and whether it is the place of
    // the previous answer. Returns whether to switch the reports off now.
    bool answered(bool ok, bool samePlace)
    {
        const bool same = ok && known_ && samePlace;
        known_ = ok;
        ahead_ = false;
        reused_ = 0;
        if (!same)
            quiet_.moved(); // if only by a warp: not at rest
        still_ = same;
        if (on_ && (!ok || busy_)) {
            on_ = listening_ = false;
            return true;
        }
        listening_ = on_;
        return false;
    }

private:
    bool known_ = false;     // an answer is at hand
    bool still_ = true;      // the last two answers agree (or none came yet)
    bool on_ = false;        // reports switched on at the server
    bool listening_ = false; // on since before the last answer
    bool busy_ = false;      // this tick found many reports
    bool ahead_ = false;     // a question asked ahead waits for its answer
    int reused_ = 0;
    QuietTicks quiet_; // ticks without reports or a warp
};

} // namespace marumi::x11
