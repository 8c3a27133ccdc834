#pragma once
// When the rabbit's tick has to ask the X server where the pointer is.
//
// Asking is a round trip: the server and the mascot each wake up for it,
// eight times a second, also while nobody touches the mouse. Motion of a
// pointing device is reported as it happens (XInput raw motion, read at the
// next tick without waiting for it), so a tick with no motion since the last
// answer can use that answer again. A program can still move the pointer
// without a device (a warp), which no event reports to us; the position is
// therefore read at least every kMaxReuse + 1 ticks.
namespace marumi::x11 {

class PointerReads {
public:
    static constexpr int kMaxReuse = 3; // 4 ticks of 125 ms: a warp shows within 0.5 s

    // moved: a device moved since the last answer, or motion cannot be
    // watched at all. Returns whether to ask now.
    bool shouldAsk(bool moved)
    {
        if (!known_ || moved || reused_ >= kMaxReuse)
            return true;
        ++reused_;
        return false;
    }

    // After asking: whether an answer came.
    void answered(bool ok)
    {
        known_ = ok;
        reused_ = 0;
    }

private:
    bool known_ = false;
    int reused_ = 0;
};

} // namespace marumi::x11
