// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
#include "app/pointer/pointer_watch.h"

#include <QCursor>

#include "app/ticker.h"

namespace marumi {

bool MotionTrack::inMotion(bool moved, std::int64_t tick)
{
    const bool motion = moved && movedThen_ && tick == lastTick_ + 1;
    movedThen_ = moved;
    lastTick_ = tick;
    return motion;
}

QPoint seenFromWindow(QPoint position, const QRect &frame, const QRect &window)
{
    if (frame.isEmpty() || window.isEmpty())
        return position;
    const QPoint from = position - frame.topLeft();
    return window.topLeft()
        + QPoint(qRound(qreal(from.x()) * window.width() / frame.width()),
                 qRound(qreal(from.y()) * window.height() / frame.height()));
}

PointerFeed::Reading QtCursorFeed::take()
{
    const QPoint now = QCursor::pos();
    const bool moved = first_ || now != last_;
    first_ = false;
    last_ = now;
    return {now, moved};
}

PointerWatch::PointerWatch(QObject *parent) : QObject(parent), lookAgain_(kNever)
{
    use(std::make_unique<QtCursorFeed>());
}

PointerWatch::~PointerWatch() = default;

void PointerWatch::use(std::unique_ptr<PointerFeed> feed)
{
    feed_ = std::move(feed);
    connect(feed_.get(), &PointerFeed::moved, this, &PointerWatch::movedAfterRest);
}

void PointerWatch::start(std::vector<FeedMaker> makers)
{
    makers_ = std::move(makers);
    makers_.push_back([] { return std::make_unique<QtCursorFeed>(); });
    next_ = 0;
    takeNextFeed();
}

// Moves on to the first feed on standby that the desktop gives.
bool PointerWatch::takeNextFeed()
{
    while (next_ < makers_.size()) {
        std::unique_ptr<PointerFeed> feed = makers_[next_++]();
        if (feed) {
            use(std::move(feed));
            return true;
        }
    }
    return false;
}

// Back to the feed that was away, once it is back; past a feed that broke
// or went away. Returns whether the feed changed.
bool PointerWatch::changeFeed()
{
    if (away_ && away_->broken())
        away_.reset();
    if (away_ && !away_->away()) {
        // What stood in for it goes; the standby is as it was.
        feed_ = std::move(away_);
        next_ = nextAfterAway_;
        return true;
    }
    if (feed_->away() && !away_) {
        away_ = std::move(feed_);
        nextAfterAway_ = next_;
        if (takeNextFeed())
            return true;
        feed_ = std::move(away_);
        return false;
    }
    return feed_->broken() && takeNextFeed();
}

PointerWatch::Reading PointerWatch::read(std::int64_t tick)
{
    Reading reading = feed_->take();
    // Where the pointer went while a feed broke, only the next feed tells.
    for (int changes = 0; changes < 8 && changeFeed(); ++changes) {
        reading = feed_->take();
        reading.moved = true;
    }
    // In motion: look at the next tick rather than be woken by every move.
    const bool inMotion = motion_.inMotion(reading.moved, tick);
    feed_->wakeOnMove(!inMotion);
    const int resting = feed_->restingLookTicks();
    lookAgain_ = inMotion ? tick + 1 : resting > 0 ? tick + resting : kNever;
    return reading;
}

} // namespace marumi
