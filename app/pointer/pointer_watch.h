#pragma once
// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
//
// Where the mouse pointer is, for the passes: read at a pass, with whether
// it moved since the pass before, and when a pass must look again.
//
// The place comes from a feed, the best the desktop offers, chosen at
// start: the X server's records of every pointer motion, else its reports
// of device motion and a question now and then, else Qt's cursor asked at
// every tick. A feed that breaks (its connection closed, its records ended
// by another client) gives way to the next.
//
// While the pointer rests, the passes do not look: the first move after a
// rest sends movedAfterRest(), once. While it moves (it moved by this pass
// and by the pass a tick before), the watch looks at every tick instead of
// being woken by each of the hundreds of moves a mouse reports a second.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QObject>
#include <QPoint>
#include <QRect>

namespace marumi {

// One way of learning where the pointer is.
class PointerFeed : public QObject {
    Q_OBJECT
public:
    struct Reading {
        Reading() = default;
        Reading(QPoint at, bool movedSince, std::optional<QRect> seenFrame = {})
            : position(at), moved(movedSince), frame(seenFrame)
        {
        }
        QPoint position;    // in Qt's pixels, or as `frame` is
        bool moved = false; // since the last take
        // Where a compositor feed saw the mascot window's frame, in the
        // coordinates of `position`, which may be the compositor's own.
        std::optional<QRect> frame;
    };

    using QObject::QObject;

    // Takes in what the feed heard since the last take.
    virtual Reading take() = 0;
    // How many ticks may pass between takes while the pointer rests for no
    // move to go unseen: 0 where every move wakes the program.
    virtual int restingLookTicks() const = 0;
    // Whether the next move sends moved(), once.
    virtual void wakeOnMove(bool on) = 0;
    // A broken feed tells nothing more; the watch moves on to the next.
    virtual bool broken() const = 0;
    // A feed that is away tells nothing for now, but may come back (a
    // compositor that left may start again): the watch takes the next feed
    // meanwhile, and this one again once it is no longer away. It sends
    // moved() as it goes away and as it comes back.
    virtual bool away() const { return false; }

signals:
    void moved();
};

// Whether the pointer is in motion, from what the passes read: it moved by
// this pass and by a pass at the tick just before. Two moves some ticks
// apart (a nudge now and then) are not motion: each wakes the program for
// itself.
class MotionTrack {
public:
    bool inMotion(bool moved, std::int64_t tick);

private:
    std::int64_t lastTick_ = INT64_MIN / 2;
    bool movedThen_ = false;
};

class PointerWatch : public QObject {
    Q_OBJECT
public:
    using Reading = PointerFeed::Reading;
    // Makes a feed, or null where the desktop does not offer it.
    using FeedMaker = std::function<std::unique_ptr<PointerFeed>()>;

    // Until start(), Qt's cursor is asked.
    explicit PointerWatch(QObject *parent = nullptr);
    ~PointerWatch() override;

    // Takes the first of `makers` that gives a feed; the rest stand by for
    // when it breaks or is away, and Qt's cursor after them all.
    void start(std::vector<FeedMaker> makers);

    // The pointer at the pass of grid tick `tick`.
    Reading read(std::int64_t tick);
    // The tick by which a pass must look again; kNever while the next move
    // wakes the program.
    std::int64_t lookAgainAt() const { return lookAgain_; }

    const PointerFeed &feed() const { return *feed_; }

signals:
    void movedAfterRest();

private:
    void use(std::unique_ptr<PointerFeed> feed);
    bool takeNextFeed();
    bool changeFeed();

    std::unique_ptr<PointerFeed> feed_;
    // Every maker, in order; those from `next_` on stand by.
    std::vector<FeedMaker> makers_;
    std::size_t next_ = 0;
    // A feed that is away, and where the standby stood when it went.
    std::unique_ptr<PointerFeed> away_;
    std::size_t nextAfterAway_ = 0;
    MotionTrack motion_;
    std::int64_t lookAgain_;
};

// `position`, seen from `frame`, put at the same place seen from `window`:
// a compositor's pointer in the window's own coordinates, when the
// compositor scales or places things other than Qt believes.
QPoint seenFromWindow(QPoint position, const QRect &frame, const QRect &window);

// Qt's cursor, asked at every take: the feed of last resort.
class QtCursorFeed : public PointerFeed {
    Q_OBJECT
public:
    using PointerFeed::PointerFeed;
    Reading take() override;
    int restingLookTicks() const override { return 1; }
    void wakeOnMove(bool) override {}
    bool broken() const override { return false; }

private:
    QPoint last_;
    bool first_ = true;
};

} // namespace marumi
