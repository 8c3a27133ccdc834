#pragma once
// Where the mouse pointer is, and a wake-up when it moves, without asking
// the X server again and again.
//
// Where the server keeps records of pointer motion (RECORD: Xorg, XWayland
// and Xvfb have it), a connection of our own receives a record of every
// motion, whatever moved the pointer: a device or another program's warp.
// Only pointer motion is selected: no keys, no buttons, no other client's
// requests. Elsewhere, and once the records end (another client may end
// them), the server reports device motion to us (XInput 2 raw motion) and we
// ask where the pointer is at each reading; a program's warp is no device
// motion, so then a reading is due every few ticks as well. Without X11 at
// all, Qt is asked at every tick.
//
// The first motion after wakeOnMotion(true) sends motion() once; reading
// what came is left to the next tick. So a pointer in motion costs a
// wake-up for its first move, not one for each of the hundreds of moves a
// mouse reports each second.
#include <QByteArray>
#include <QObject>
#include <QPoint>

#include <xcb/xcb.h>

class QSocketNotifier;

namespace marumi {

class PointerSource : public QObject {
    Q_OBJECT
public:
    enum class Mode {
        Records, // every motion is told
        Reports, // device motion is told; warps are found by asking
        Asking,  // nothing is told: Qt is asked
    };

    // `display`: the X display Qt shows the window on (empty: $DISPLAY).
    // Until start(), Qt is asked.
    explicit PointerSource(const QByteArray &display, QObject *parent = nullptr);
    ~PointerSource() override;
    PointerSource(const PointerSource &) = delete;
    PointerSource &operator=(const PointerSource &) = delete;

    // Opens our connections and starts the records or reports. Left until
    // the window shows, so that the round trips it takes do not delay the
    // first picture. Once only; a second call does nothing.
    void start();

    Mode mode() const { return mode_; }

    struct Reading {
        QPoint position; // in Qt's pixels
        bool moved = false; // since the last reading
    };
    // Takes in what was told since the last reading. `ratio`: the screen's
    // pixel ratio, Qt's pixels being the server's divided by it.
    Reading read(qreal ratio);

    // How many ticks may pass between readings for no move to be missed:
    // 0 where every move is told.
    int ticksBetweenReadings() const;

    // Whether the next motion wakes the program (motion() is sent once).
    void wakeOnMotion(bool on);

    // Tells windowGone() should another program destroy `window` (a panel's
    // "close" on a window manager that does not ask first, `xdotool
    // windowclose`): Qt itself goes on as if the window were there. Heard
    // on the connection that asks, where nothing else comes while the
    // records run.
    //
    // Tells placeMayHaveChanged() when the window is given a new parent or
    // its parent (a window manager's frame) moves. A window manager that
    // moves its frame need not tell the window inside, and one that takes a
    // window in may report a place on the way (its frame still in the
    // corner) and move the frame afterwards without a word.
    void watchWindow(xcb_window_t window);

signals:
    void motion();
    void windowGone();
    void placeMayHaveChanged();

private:
    void closeConnections();
    void askQtFromNowOn();
    static void closeAtExit();
    bool startRecords();
    bool startReports();
    void takeRecords();
    int takeReports();
    bool ask();
    void watch(xcb_connection_t *connection);
    void hearWindow();
    void watchParent(xcb_window_t parent);
    bool isMotion(const xcb_generic_event_t *event);

    QByteArray display_;
    bool started_ = false;
    Mode mode_ = Mode::Asking;
    xcb_connection_t *c_ = nullptr;       // asks, and hears device reports
    xcb_connection_t *records_ = nullptr; // receives the motion records
    unsigned int recordsRequest_ = 0;     // the request the records answer
    xcb_window_t root_ = XCB_NONE;
    std::int16_t x_ = 0, y_ = 0;          // the last place told, server pixels
    bool told_ = false;                   // motion told since the last reading
    bool movedSinceAnswer_ = false;       // a report came after the last answer
    QPoint asked_;                        // Asking: Qt's last answer
    QSocketNotifier *wake_ = nullptr;
    xcb_window_t window_ = XCB_NONE;      // the window watched for its end
    xcb_window_t parent_ = XCB_NONE;      // its parent, unless the root: watched for moves
    QSocketNotifier *windowEvents_ = nullptr; // while the records run: c_'s events
};

} // namespace marumi
