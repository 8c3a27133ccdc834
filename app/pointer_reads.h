#pragma once
// When the rabbit's tick has to ask the X server where the pointer is, and
// when it listens for device motion.
//
// Asking is a round trip: the server and the mascot each wake up for it,
// eight times a second, also while nobody touches the mouse. While the
// pointer rests, the server is asked to report motion of any pointing device
// (XInput raw motion); those reports are read at the next tick, never waited
// for, and a tick with none since the last answer uses that answer again.
// A program can still move the pointer without a device (a warp), which no
// report shows, so the position is also read every kMaxReuse + 1 ticks.
//
// While the pointer moves, each tick asks anyway, and reports would only pile
// up (a fast mouse sends hundreds a second): they are switched off as soon as
// an answer shows the pointer moving, and switched on again, together with a
// question, once two answers in a row found it in the same place.
namespace marumi::x11 {

class PointerReads {
public:
    static constexpr int kMaxReuse = 3; // 4 ticks of 125 ms: a warp shows within 0.5 s

    // moved: motion was reported since the last answer; ignored while not
    // listening. Returns whether to ask now.
    bool shouldAsk(bool moved)
    {
        if (!known_ || !listening_ || moved || reused_ >= kMaxReuse)
            return true;
        ++reused_;
        return false;
    }

    // Whether the pointer is taken to rest, the reports on and read.
    bool listening() const { return listening_; }

    // Called before asking, when reports can be had at all. Returns whether
    // to switch them on now, in front of the question, so that any motion
    // after the answer is reported.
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
        reused_ = 0;
        still_ = same;
        listening_ = on_ && same;
        if (on_ && !same) {
            on_ = false;
            return true;
        }
        return false;
    }

private:
    bool known_ = false;     // an answer is at hand
    bool still_ = false;     // and it is the place of the answer before
    bool on_ = false;        // reports switched on at the server
    bool listening_ = false; // on since before the last answer, which was still
    int reused_ = 0;
};

} // namespace marumi::x11
