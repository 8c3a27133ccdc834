// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
#include "app/pointer/x11_pointer_feeds.h"

#include <cstdlib>
#include <functional>
#include <vector>

#include <QGuiApplication>
#include <QScreen>
#include <QSocketNotifier>
#include <xcb/record.h>
#include <xcb/xcbext.h>
#include <xcb/xinput.h>

#include "app/pointer/pointer_records.h"
#include "app/x11_connection.h"
#include "app/pointer/pointer_watch.h"

namespace marumi::x11 {

namespace {

// Qt's pixels from the server's.
QPoint inQtPixels(std::int16_t x, std::int16_t y)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    const qreal ratio = screen ? screen->devicePixelRatio() : 1.0;
    const QPoint native(x, y);
    return ratio == 1.0 ? native : native / ratio;
}

// Starts or ends the reports of raw motion of every pointing device.
xcb_void_cookie_t hearRawMotion(const Connection &x, bool on)
{
    struct {
        xcb_input_event_mask_t head;
        std::uint32_t bits;
    } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, on ? std::uint32_t(XCB_INPUT_XI_EVENT_MASK_RAW_MOTION) : 0u};
    return xcb_input_xi_select_events_checked(x.c, x.root, 1, &mask.head);
}

// Asks the server to report raw motion of every pointing device on the
// root window. From XInput 2.1 on the server sends these to every client
// that selects them, also while another client grabs the pointer.
bool selectRawMotion(const Connection &x)
{
    const xcb_query_extension_reply_t *ext = xcb_get_extension_data(x.c, &xcb_input_id);
    if (!ext || !ext->present)
        return false;
    xcb_input_xi_query_version_reply_t *version =
        xcb_input_xi_query_version_reply(x.c, xcb_input_xi_query_version(x.c, 2, 1), nullptr);
    const bool recent = version && (version->major_version > 2
                                    || (version->major_version == 2 && version->minor_version >= 1));
    std::free(version);
    if (!recent)
        return false;
    xcb_generic_error_t *error = xcb_request_check(x.c, hearRawMotion(x, true));
    std::free(error);
    return !error;
}

// Whether the server sent an event after it answered request `asked`: an
// event carries the sequence number of the last request the server had
// handled. Both are the low 32 bits of counts that may wrap.
bool sentAfter(unsigned int eventSequence, unsigned int asked)
{
    return static_cast<int>(eventSequence - asked) >= 0;
}

// The first readable socket among those watched sends moved(), once, and
// ends the watch until it is asked for again. `woken`, where given, reads
// what came and tells whether it was a move; if not, the watch goes on.
class Wake {
public:
    explicit Wake(PointerFeed *feed, std::function<bool()> woken = {}) : feed_(feed), woken_(std::move(woken)) {}
    ~Wake()
    {
        for (QSocketNotifier *n : notifiers_)
            delete n;
    }
    Wake(const Wake &) = delete;
    Wake &operator=(const Wake &) = delete;

    void watch(xcb_connection_t *c)
    {
        auto *n = new QSocketNotifier(xcb_get_file_descriptor(c), QSocketNotifier::Read);
        n->setEnabled(false);
        QObject::connect(n, &QSocketNotifier::activated, feed_, [this] {
            // Whatever woke us ends the watch, so that a socket that stays
            // readable (a broken connection) cannot keep waking the program.
            arm(false);
            if (woken_ && !woken_()) {
                arm(true);
                return;
            }
            heard_ = true;
            emit feed_->moved();
        });
        notifiers_.push_back(n);
    }
    void arm(bool on)
    {
        armed_ = on;
        if (on)
            heard_ = false;
        for (QSocketNotifier *n : notifiers_)
            n->setEnabled(on);
    }
    // Armed, and nothing came since.
    bool quiet() const { return armed_ && !heard_; }
    bool canWake() const { return !notifiers_.empty(); }

private:
    PointerFeed *feed_;
    std::function<bool()> woken_;
    std::vector<QSocketNotifier *> notifiers_;
    bool armed_ = false;
    bool heard_ = false;
};

class RecordFeed : public PointerFeed {
public:
    explicit RecordFeed(const QByteArray &display) : control_(display), wake_(this, [this] { return woken(); })
    {
        if (control_.broken() || !startRecords(display))
            return;
        // Device motion wakes us and brings the records with it. Without
        // XInput 2 the records alone wake us, whenever the server sends them.
        if (selectRawMotion(control_)) {
            rawMotionOffered_ = rawMotionOn_ = true;
            wake_.watch(control_.c);
        }
        wake_.watch(records_->c);
        // Where it is now; from here on the records tell when it moves.
        if (xcb_query_pointer_reply_t *reply =
                xcb_query_pointer_reply(control_.c, xcb_query_pointer(control_.c, control_.root), nullptr)) {
            x_ = reply->root_x;
            y_ = reply->root_y;
            std::free(reply);
        }
        working_ = true;
    }
    bool working() const { return working_; }

    Reading take() override
    {
        if (wake_.quiet()) // nothing came since the last take
            return {inQtPixels(x_, y_), false};
        hear();
        // Device motion whose records may be held back counts as a move:
        // they come with the reply asked for, by the next take.
        const bool moved = recordsMoved_ || (rawMotionOn_ && held_.held());
        if (held_.held())
            askForRecords();
        held_.clear();
        recordsMoved_ = false;
        return {inQtPixels(x_, y_), moved};
    }
    int restingLookTicks() const override { return 0; }
    void wakeOnMove(bool on) override
    {
        if (broken_)
            return;
        if (!on && rawMotionOn_) {
            // In motion the passes look at every tick: the hundreds of
            // device reports a second a mouse makes are not wanted.
            hearRawMotion(control_, false);
            rawMotionOn_ = false;
            xcb_flush(control_.c);
        } else if (on && rawMotionOffered_ && !rawMotionOn_) {
            // At rest again: device motion is to wake us. The records of
            // moves since the last reply asked for may be held back: they
            // are asked for, and wake us if there are any.
            hearRawMotion(control_, true);
            rawMotionOn_ = true;
            askForRecords();
        }
        wake_.arm(on);
    }
    bool broken() const override { return broken_; }

private:
    // Reads what came: device motion on the control connection, records on
    // their own connection.
    void hear()
    {
        bool reported = false;
        for (xcb_generic_event_t *event = xcb_poll_for_event(control_.c); event;
             event = xcb_poll_for_queued_event(control_.c)) {
            reported = true;
            std::free(event);
        }
        bool recordsCame = false;
        bool ended = false;
        void *reply = nullptr;
        xcb_generic_error_t *error = nullptr;
        while (!ended && xcb_poll_for_reply(records_->c, request_, &reply, &error)) {
            auto *record = static_cast<xcb_record_enable_context_reply_t *>(reply);
            // No reply: the request is done with, or failed.
            ended = !record || record->category == records::kEndOfData;
            if (record && record->category == records::kFromServer) {
                recordsCame = true;
                if (lastMotion(xcb_record_enable_context_data(record),
                               std::size_t(xcb_record_enable_context_data_length(record)),
                               record->client_swapped, x_, y_))
                    recordsMoved_ = true;
            }
            std::free(reply);
            std::free(error);
            reply = nullptr;
            error = nullptr;
        }
        if (ended || records_->broken() || control_.broken())
            broken_ = true;
        // Where device motion is not reported (in motion, or without
        // XInput 2), the device may have moved all the same.
        held_.heard(reported || !rawMotionOn_, recordsCame);
    }

    // Woken by device motion or by records: records held back are asked
    // for now, so that they are here by the pass. Only our own reply, or
    // records of no motion, woke us: no move.
    bool woken()
    {
        hear();
        if (broken_)
            return true;
        if (held_.held())
            askForRecords();
        return recordsMoved_ || held_.held();
    }

    // A reply makes the server send the records it holds; ours is thrown
    // away unread.
    void askForRecords()
    {
        if (broken_)
            return;
        xcb_discard_reply(control_.c, xcb_get_input_focus(control_.c).sequence);
        xcb_flush(control_.c);
        held_.asked();
    }

    // The request that starts the records goes on a connection of its own:
    // it is answered with one reply per record for as long as that
    // connection lasts.
    bool startRecords(const QByteArray &display)
    {
        xcb_connection_t *c = control_.c;
        const xcb_query_extension_reply_t *ext = xcb_get_extension_data(c, &xcb_record_id);
        if (!ext || !ext->present)
            return false;
        std::free(xcb_record_query_version_reply(c, xcb_record_query_version(c, 1, 13), nullptr));
        const xcb_record_context_t context = xcb_generate_id(c);
        xcb_record_range_t range{};
        range.device_events.first = XCB_MOTION_NOTIFY;
        range.device_events.last = XCB_MOTION_NOTIFY;
        const xcb_record_client_spec_t everyone = XCB_RECORD_CS_ALL_CLIENTS;
        xcb_generic_error_t *error = xcb_request_check(
            c, xcb_record_create_context_checked(c, context, 0, 1, 1, &everyone, &range));
        if (error) {
            std::free(error);
            return false;
        }
        records_ = std::make_unique<Connection>(display);
        if (!records_->broken()) {
            const auto start = xcb_record_enable_context(records_->c, context);
            // The first reply says that the records start.
            xcb_record_enable_context_reply_t *first =
                xcb_record_enable_context_reply(records_->c, start, nullptr);
            const bool started = first && first->category == records::kStartOfData;
            std::free(first);
            if (started) {
                request_ = start.sequence;
                return true;
            }
        }
        records_.reset();
        xcb_record_free_context(c, context);
        xcb_flush(c);
        return false;
    }

    Connection control_;                 // makes the context, hears device motion
    std::unique_ptr<Connection> records_; // receives the records
    unsigned int request_ = 0;           // the request the records answer
    Wake wake_;
    std::int16_t x_ = 0, y_ = 0;         // the last place told, server pixels
    bool recordsMoved_ = false;          // records of a move came since the last take
    HeldRecords held_;
    bool rawMotionOffered_ = false;      // the server can report device motion (XInput 2)
    bool rawMotionOn_ = false;           // and does now; not while the pointer is in motion
    bool working_ = false;
    bool broken_ = false;
};

class ReportFeed : public PointerFeed {
public:
    explicit ReportFeed(const QByteArray &display) : x_(display), wake_(this)
    {
        if (x_.broken())
            return;
        if (selectRawMotion(x_))
            wake_.watch(x_.c);
        ask();
    }
    bool working() const { return !x_.broken(); }

    Reading take() override
    {
        bool moved = told_;
        // Reports that came tell of a move; the question tells where.
        for (xcb_generic_event_t *event = xcb_poll_for_event(x_.c); event;
             event = xcb_poll_for_queued_event(x_.c)) {
            moved = true;
            std::free(event);
        }
        const QPoint before(px_, py_);
        ask();
        moved = moved || QPoint(px_, py_) != before;
        told_ = movedSinceAnswer_;
        movedSinceAnswer_ = false;
        return {inQtPixels(px_, py_), moved};
    }
    int restingLookTicks() const override
    {
        // A warp shows within a second, also at rest.
        return wake_.canWake() ? 8 : 2;
    }
    void wakeOnMove(bool on) override
    {
        if (on && told_ && !x_.broken()) {
            // Told already, while asking: wake at once.
            QMetaObject::invokeMethod(this, &PointerFeed::moved, Qt::QueuedConnection);
            return;
        }
        wake_.arm(on && !x_.broken());
    }
    bool broken() const override { return x_.broken(); }

private:
    // Asks where the pointer is and waits for the answer.
    void ask()
    {
        const xcb_query_pointer_cookie_t question = xcb_query_pointer(x_.c, x_.root);
        xcb_query_pointer_reply_t *reply = xcb_query_pointer_reply(x_.c, question, nullptr);
        if (!reply)
            return;
        px_ = reply->root_x;
        py_ = reply->root_y;
        std::free(reply);
        // Reports that came with the answer tell of moves it holds already;
        // only those sent after it tell of a move since.
        while (xcb_generic_event_t *event = xcb_poll_for_queued_event(x_.c)) {
            if (sentAfter(event->full_sequence, question.sequence))
                movedSinceAnswer_ = true;
            std::free(event);
        }
    }

    Connection x_;
    Wake wake_;
    std::int16_t px_ = 0, py_ = 0;
    bool told_ = false;            // a report came after the last answer
    bool movedSinceAnswer_ = false;
};

} // namespace

std::unique_ptr<PointerFeed> makeRecordFeed(const QByteArray &display)
{
    auto feed = std::make_unique<RecordFeed>(display);
    return feed->working() ? std::move(feed) : nullptr;
}

std::unique_ptr<PointerFeed> makeReportFeed(const QByteArray &display)
{
    auto feed = std::make_unique<ReportFeed>(display);
    return feed->working() ? std::move(feed) : nullptr;
}

} // namespace marumi::x11
