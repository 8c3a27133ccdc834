// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
#include "app/startup/display_check.h"

#include <cstdlib>
#include <cstring>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

#include <xcb/xcb.h>

#include "settings/terminal_text.h"

namespace marumi::display_check {

namespace {

// The setup block's layout, from the X11 protocol; numbers in the client's
// byte order, as the client asked for its own.
constexpr std::size_t kSetupFixed = 40;
constexpr std::size_t kFormatSize = 8;
constexpr std::size_t kScreenFixed = 40;
constexpr std::size_t kDepthFixed = 8;
constexpr std::size_t kVisualSize = 24;

// Reads two bytes in host order; memcpy copes with any alignment of `at` within the block.
std::uint16_t number16(const std::uint8_t *at)
{
    std::uint16_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// Rounds up to a whole 4-byte word: a vendor string of 5 bytes takes 8.
std::size_t padded(std::size_t size)
{
    return (size + 3) / 4 * 4;
}

// Silent is a connection that gave no answer within kAnswerTime; the others come from connectOnce.
enum class Answer { Fine, NoConnection, NoScreen, Junk, Silent };

// What the connecting thread found, handed over under the lock.
struct Probe {
    std::mutex lock;
    std::condition_variable done;
    std::optional<Answer> answer;
    int screen = 0;
};

// `screen` receives the screen number that xcb_connect parsed from $DISPLAY. Any error other than
// a bad screen counts as no connection.
Answer connectOnce(int &screen)
{
    xcb_connection_t *c = xcb_connect(nullptr, &screen);
    Answer answer = Answer::NoConnection;
    const int error = xcb_connection_has_error(c);
    if (error == XCB_CONN_CLOSED_INVALID_SCREEN) {
        answer = Answer::NoScreen;
    } else if (error == 0) {
        const xcb_setup_t *setup = xcb_get_setup(c);
        // The length counts the 4-byte words after the first eight bytes.
        const std::size_t size = 8 + std::size_t(setup->length) * 4;
        if (!setupIsWhole(reinterpret_cast<const std::uint8_t *>(setup), size))
            answer = Answer::Junk;
        else if (screen < 0 || screen >= setup->roots_len)
            answer = Answer::NoScreen;
        else
            answer = Answer::Fine;
    }
    // The connection is freed on every path, the failed ones included.
    xcb_disconnect(c);
    return answer;
}

// Connects on a thread of its own, so that a server that never answers
// costs kAnswerTime and not the start. A thread left waiting ends with the
// process.
Answer connectInTime(int &screen)
{
    // Shared with the detached thread, so the Probe outlives this call when the wait gives up
    // first.
    auto probe = std::make_shared<Probe>();
    std::thread([probe] {
        int found = 0;
        const Answer answer = connectOnce(found);
        const std::lock_guard hold(probe->lock);
        probe->answer = answer;
        probe->screen = found;
        probe->done.notify_one();
    }).detach();
    std::unique_lock hold(probe->lock);
    // The predicate covers a notify that came before the wait began, and spurious wakeups.
    if (!probe->done.wait_for(hold, kAnswerTime, [&] { return probe->answer.has_value(); }))
        return Answer::Silent;
    screen = probe->screen;
    return *probe->answer;
}

} // namespace

std::optional<std::string> x11Platform(std::string_view setting)
{
    // Only the first entry and its name count: "wayland;xcb" gives "wayland", so "xcb"; "xcb:opt"
    // keeps its options; "offscreen" gives no value.
    const std::string_view first = setting.substr(0, setting.find(';'));
    const std::string_view name = first.substr(0, first.find(':'));
    if (name.empty() || name.starts_with("wayland"))
        return std::string("xcb");
    if (name == "xcb")
        return std::string(first);
    return std::nullopt;
}

bool setupIsWhole(const std::uint8_t *setup, std::size_t size)
{
    // Byte 0 must be 1 (success) and the protocol major version at offset 2 must be 11. The vendor
    // length is at 24, and the screen and format counts at 28 and 29. With a vendor of 5 bytes and
    // 2 formats, the screens start at 40 + 8 + 16 = 64.
    if (size < kSetupFixed || setup[0] != 1 || number16(setup + 2) != 11)
        return false;
    const std::size_t vendor = number16(setup + 24);
    const std::size_t screens = setup[28];
    const std::size_t formats = setup[29];
    std::size_t at = kSetupFixed + padded(vendor) + formats * kFormatSize;
    for (std::size_t s = 0; s < screens; ++s) {
        if (at + kScreenFixed > size)
            return false;
        // The screen's depth count is its last fixed byte, read only after the bounds check above.
        const std::size_t depths = setup[at + 39];
        at += kScreenFixed;
        for (std::size_t d = 0; d < depths; ++d) {
            if (at + kDepthFixed > size)
                return false;
            // A depth's visual count sits at its offset 2, and each visual adds 24 bytes.
            at += kDepthFixed + std::size_t(number16(setup + at + 2)) * kVisualSize;
        }
    }
    // This catches the visuals of the last depth running past the end.
    return at <= size;
}

std::optional<std::string> choose(int argc, char *argv[])
{
    const char *setting = std::getenv("QT_QPA_PLATFORM");
    const std::optional<std::string> platform = x11Platform(setting ? setting : "");
    if (!platform)
        return "it shows on X11 only, not on the platform \"" + marumi::printable(setting) + "\"";
    // Qt takes the last -platform of argv over the environment.
    static std::string chosen;
    chosen = *platform;
    ::setenv("QT_QPA_PLATFORM", chosen.c_str(), 1);
    // The bound `i + 1 < argc` leaves room for a value after the flag; the value is rewritten, not
    // the flag.
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-platform" || arg == "--platform")
            argv[++i] = chosen.data();
    }

    const char *display = std::getenv("DISPLAY");
    if (!display || !*display)
        return std::string("no X display (DISPLAY is not set); on Wayland it needs XWayland");
    const std::string shown = "display \"" + marumi::printable(display) + "\"";
    int screen = 0;
    switch (connectInTime(screen)) {
    case Answer::Fine:
        return std::nullopt;
    case Answer::NoConnection:
        return "cannot open " + shown;
    case Answer::NoScreen:
        return shown + " has no screen " + std::to_string(screen);
    case Answer::Junk:
        return shown + " did not answer as an X server";
    case Answer::Silent:
        break;
    }
    // Only Silent falls through to here, and it reports the wait in whole seconds.
    return shown + " did not answer within " + std::to_string(kAnswerTime.count()) + " s";
}

} // namespace marumi::display_check
