#include "app/pointer_source.h"

#include <cstdlib>

#include <QCursor>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <xcb/record.h>
#include <xcb/xcbext.h>
#include <xcb/xinput.h>

#include "app/pointer_records.h"

namespace marumi {

namespace {
// The source whose connections an exit() that bypasses main's return must
// close. Only the main thread makes, reads and ends sources, and exit() runs
// its handlers on the thread that calls it: Qt's main thread.
PointerSource *liveSource = nullptr;

// Whether the server sent an event after it answered request `asked`: an
// event carries the sequence number of the last request the server had
// handled. Both are the low 32 bits of counts that may wrap.
bool sentAfter(unsigned int eventSequence, unsigned int asked)
{
    return static_cast<int>(eventSequence - asked) >= 0;
}

xcb_connection_t *connectTo(const QByteArray &display, int *screen)
{
    xcb_connection_t *c = xcb_connect(display.isEmpty() ? nullptr : display.constData(), screen);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return nullptr;
    }
    return c;
}
} // namespace

PointerSource::PointerSource(const QByteArray &display, QObject *parent)
    : QObject(parent), display_(display)
{
}

void PointerSource::start()
{
    if (started_)
        return;
    started_ = true;
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    int screen = 0;
    c_ = connectTo(display_, &screen);
    if (!c_)
        return;
    static const bool handlerSet = std::atexit(&PointerSource::closeAtExit) == 0;
    Q_UNUSED(handlerSet);
    liveSource = this;
    auto it = xcb_setup_roots_iterator(xcb_get_setup(c_));
    for (; it.rem > 1 && screen > 0; --screen)
        xcb_screen_next(&it);
    root_ = it.data->root;
    if (startRecords()) {
        mode_ = Mode::Records;
    } else {
        // Without device reports too, every reading asks, and often.
        startReports();
        mode_ = Mode::Reports;
    }
    // Where it is now; from here on the records or reports tell when it
    // moves. A motion in the moment between the start of the records and
    // the answer may be told by a record read after the answer; the next
    // motion sets it right.
    ask();
}

PointerSource::~PointerSource()
{
    if (liveSource == this)
        liveSource = nullptr;
    delete wake_;
    delete windowEvents_;
    closeConnections();
}

void PointerSource::closeAtExit()
{
    // The socket notifier is left as it is: nothing polls any more, and the
    // event dispatcher it is registered with may be going too.
    if (liveSource)
        liveSource->closeConnections();
    liveSource = nullptr;
}

void PointerSource::closeConnections()
{
    if (records_)
        xcb_disconnect(records_);
    records_ = nullptr;
    if (c_)
        xcb_disconnect(c_); // frees the record context too
    c_ = nullptr;
}

// Our connection broke while Qt's holds (were Qt's broken, Qt would end the
// program): from now on Qt is asked.
void PointerSource::askQtFromNowOn()
{
    delete wake_;
    wake_ = nullptr;
    delete windowEvents_;
    windowEvents_ = nullptr;
    closeConnections();
    mode_ = Mode::Asking;
    told_ = true;
}

// Asks the server for records of pointer motion. The request that starts
// them goes on a connection of its own: it is answered with one reply per
// record for as long as that connection lasts.
bool PointerSource::startRecords()
{
    const xcb_query_extension_reply_t *ext = xcb_get_extension_data(c_, &xcb_record_id);
    if (!ext || !ext->present)
        return false;
    std::free(xcb_record_query_version_reply(c_, xcb_record_query_version(c_, 1, 13), nullptr));
    const xcb_record_context_t context = xcb_generate_id(c_);
    xcb_record_range_t range{};
    range.device_events.first = XCB_MOTION_NOTIFY;
    range.device_events.last = XCB_MOTION_NOTIFY;
    const xcb_record_client_spec_t everyone = XCB_RECORD_CS_ALL_CLIENTS;
    xcb_generic_error_t *error = xcb_request_check(
        c_, xcb_record_create_context_checked(c_, context, 0, 1, 1, &everyone, &range));
    if (error) {
        std::free(error);
        return false;
    }
    records_ = connectTo(display_, nullptr);
    if (records_) {
        const auto start = xcb_record_enable_context(records_, context);
        // The first reply says that the records start.
        xcb_record_enable_context_reply_t *first =
            xcb_record_enable_context_reply(records_, start, nullptr);
        const bool started = first && first->category == x11::records::kStartOfData;
        std::free(first);
        if (started) {
            recordsRequest_ = start.sequence;
            watch(records_);
            return true;
        }
        xcb_disconnect(records_);
        records_ = nullptr;
    }
    xcb_record_free_context(c_, context);
    xcb_flush(c_);
    return false;
}

// Raw motion of every pointing device, on the root window. From XInput 2.1
// on the server sends these to every client that selects them, also while
// another client grabs the pointer; older servers do not.
bool PointerSource::startReports()
{
    const xcb_query_extension_reply_t *ext = xcb_get_extension_data(c_, &xcb_input_id);
    if (!ext || !ext->present)
        return false;
    xcb_input_xi_query_version_reply_t *version =
        xcb_input_xi_query_version_reply(c_, xcb_input_xi_query_version(c_, 2, 1), nullptr);
    const bool recent = version && (version->major_version > 2
                                    || (version->major_version == 2 && version->minor_version >= 1));
    std::free(version);
    if (!recent)
        return false;
    struct {
        xcb_input_event_mask_t head;
        std::uint32_t bits;
    } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, std::uint32_t(XCB_INPUT_XI_EVENT_MASK_RAW_MOTION)};
    xcb_generic_error_t *error =
        xcb_request_check(c_, xcb_input_xi_select_events_checked(c_, root_, 1, &mask.head));
    std::free(error);
    if (error)
        return false;
    watch(c_);
    return true;
}

// Lets the socket of `connection` wake the program, disabled until asked.
void PointerSource::watch(xcb_connection_t *connection)
{
    delete wake_;
    wake_ = new QSocketNotifier(xcb_get_file_descriptor(connection), QSocketNotifier::Read, this);
    wake_->setEnabled(false);
    connect(wake_, &QSocketNotifier::activated, this, [this] {
        // Whatever wakes the program ends the watch until the next reading
        // decides again, so a socket that stays readable (a broken
        // connection) cannot keep waking it.
        wake_->setEnabled(false);
        emit motion();
    });
}

void PointerSource::watchWindow(xcb_window_t window)
{
    if (!c_)
        return;
    window_ = window;
    const std::uint32_t structure = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    // Checked: a window destroyed before the watch began sends no
    // DestroyNotify; its ids are no window any more.
    xcb_generic_error_t *error = xcb_request_check(
        c_, xcb_change_window_attributes_checked(c_, window_, XCB_CW_EVENT_MASK, &structure));
    if (error && error->error_code == XCB_WINDOW) {
        window_ = XCB_NONE;
        QMetaObject::invokeMethod(this, &PointerSource::windowGone, Qt::QueuedConnection);
    }
    std::free(error);
    if (window_ != XCB_NONE) {
        // Taken in by a window manager before the watch began: its frame is
        // watched from here on, and the place is looked at once now.
        if (xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c_, xcb_query_tree(c_, window_), nullptr)) {
            watchParent(tree->parent);
            std::free(tree);
        }
        QMetaObject::invokeMethod(this, &PointerSource::placeMayHaveChanged, Qt::QueuedConnection);
    }
    if (mode_ == Mode::Records)
        hearWindow();
}

// Hears the moves of `parent` instead of the parent before; the root's are
// none of ours. Errors (a frame destroyed meanwhile) come as events and are
// passed over.
void PointerSource::watchParent(xcb_window_t parent)
{
    if (parent == parent_)
        return;
    if (parent_ != XCB_NONE) {
        const std::uint32_t nothing = 0;
        xcb_change_window_attributes(c_, parent_, XCB_CW_EVENT_MASK, &nothing);
    }
    parent_ = parent == root_ ? XCB_NONE : parent;
    if (parent_ != XCB_NONE) {
        const std::uint32_t structure = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(c_, parent_, XCB_CW_EVENT_MASK, &structure);
    }
    xcb_flush(c_);
}

// While the records run, c_ is quiet but for the window's own events, and
// those wake the program. Otherwise reading the reports hears them too.
void PointerSource::hearWindow()
{
    delete windowEvents_;
    windowEvents_ = new QSocketNotifier(xcb_get_file_descriptor(c_), QSocketNotifier::Read, this);
    connect(windowEvents_, &QSocketNotifier::activated, this, [this] {
        while (xcb_generic_event_t *event = xcb_poll_for_event(c_)) {
            isMotion(event);
            std::free(event);
        }
        if (xcb_connection_has_error(c_)) // Qt's breaks too and ends the program
            windowEvents_->setEnabled(false);
    });
}

// Whether an event that came on c_ tells of pointer motion; notes the end,
// the new parent and the parent's moves of the watched window on the way.
bool PointerSource::isMotion(const xcb_generic_event_t *event)
{
    const std::uint8_t type = event->response_type & 0x7f;
    if (type == XCB_DESTROY_NOTIFY
        && reinterpret_cast<const xcb_destroy_notify_event_t *>(event)->window == window_) {
        window_ = XCB_NONE;
        watchParent(root_);
        QMetaObject::invokeMethod(this, &PointerSource::windowGone, Qt::QueuedConnection);
    }
    if (type == XCB_REPARENT_NOTIFY && window_ != XCB_NONE) {
        const auto *reparent = reinterpret_cast<const xcb_reparent_notify_event_t *>(event);
        if (reparent->window == window_) {
            watchParent(reparent->parent);
            QMetaObject::invokeMethod(this, &PointerSource::placeMayHaveChanged, Qt::QueuedConnection);
        }
    }
    if (type == XCB_CONFIGURE_NOTIFY && parent_ != XCB_NONE
        && reinterpret_cast<const xcb_configure_notify_event_t *>(event)->window == parent_)
        QMetaObject::invokeMethod(this, &PointerSource::placeMayHaveChanged, Qt::QueuedConnection);
    // Raw motion is all that is selected on the root; an error is a reason
    // to ask too.
    return type == XCB_GE_GENERIC || type == 0;
}

void PointerSource::wakeOnMotion(bool on)
{
    if (!wake_)
        return;
    if (on && told_) {
        // Told already, while reading: wake at once.
        QMetaObject::invokeMethod(this, &PointerSource::motion, Qt::QueuedConnection);
        return;
    }
    wake_->setEnabled(on);
}

int PointerSource::ticksBetweenReadings() const
{
    switch (mode_) {
    case Mode::Records:
        return 0;
    case Mode::Reports:
        // A warp shows within a second, also at rest.
        return wake_ ? 8 : 2;
    case Mode::Asking:
        break;
    }
    return 1;
}

// Takes in the records that came since the last reading, without waiting.
// Should they end (another client ended them, or the connection broke),
// device reports and questions take over.
void PointerSource::takeRecords()
{
    bool ended = false;
    void *reply = nullptr;
    xcb_generic_error_t *error = nullptr;
    while (!ended && xcb_poll_for_reply(records_, recordsRequest_, &reply, &error)) {
        auto *record = static_cast<xcb_record_enable_context_reply_t *>(reply);
        // No reply: the request is done with, or failed.
        ended = !record || record->category == x11::records::kEndOfData;
        if (record && record->category == x11::records::kFromServer
            && x11::lastMotion(xcb_record_enable_context_data(record),
                               std::size_t(xcb_record_enable_context_data_length(record)),
                               record->client_swapped, x_, y_))
            told_ = true;
        std::free(reply);
        std::free(error);
        reply = nullptr;
        error = nullptr;
    }
    if (!ended && !xcb_connection_has_error(records_))
        return;
    delete wake_;
    wake_ = nullptr;
    delete windowEvents_; // from now on the reports' wake-up hears them
    windowEvents_ = nullptr;
    xcb_disconnect(records_);
    records_ = nullptr;
    mode_ = Mode::Reports;
    if (xcb_connection_has_error(c_)) {
        askQtFromNowOn();
        return;
    }
    startReports();
    told_ = true; // where it went meanwhile, only a question tells
}

// Takes in the device reports that came, without waiting; returns how many.
int PointerSource::takeReports()
{
    int count = 0;
    xcb_generic_event_t *event = xcb_poll_for_event(c_);
    for (; event; event = xcb_poll_for_queued_event(c_)) {
        if (isMotion(event))
            ++count;
        std::free(event);
    }
    return count;
}

// Asks where the pointer is and waits for the answer.
bool PointerSource::ask()
{
    const xcb_query_pointer_cookie_t question = xcb_query_pointer(c_, root_);
    xcb_query_pointer_reply_t *reply = xcb_query_pointer_reply(c_, question, nullptr);
    if (!reply) {
        if (xcb_connection_has_error(c_))
            askQtFromNowOn();
        return false;
    }
    if (reply->root_x != x_ || reply->root_y != y_)
        told_ = true;
    x_ = reply->root_x;
    y_ = reply->root_y;
    std::free(reply);
    // Reports that came with the answer tell of moves it holds already;
    // only those sent after it tell of a move since.
    while (xcb_generic_event_t *event = xcb_poll_for_queued_event(c_)) {
        if (isMotion(event) && sentAfter(event->full_sequence, question.sequence))
            movedSinceAnswer_ = true;
        std::free(event);
    }
    return true;
}

PointerSource::Reading PointerSource::read(qreal ratio)
{
    // Each step may end in the next mode: the records end, or our
    // connection breaks.
    // A watch still armed has heard nothing: no record came since the last
    // reading (one on its way now wakes the program for the next tick).
    if (mode_ == Mode::Records && !(wake_ && wake_->isEnabled()))
        takeRecords();
    if (mode_ == Mode::Reports) {
        if (takeReports() > 0)
            told_ = true;
        ask();
    }
    Reading reading;
    if (mode_ == Mode::Asking) {
        const QPoint now = QCursor::pos();
        reading.position = now;
        reading.moved = now != asked_;
        asked_ = now;
        return reading;
    }
    const QPoint native(x_, y_);
    reading.position = ratio == 1.0 ? native : native / ratio;
    reading.moved = told_;
    told_ = movedSinceAnswer_;
    movedSinceAnswer_ = false;
    return reading;
}

} // namespace marumi
