// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
// bench_first_map [--timeout SECONDS] [--keep] [--log FILE] PROGRAM [ARGS...]
//
// Starts PROGRAM and prints the milliseconds from just before the fork to the
// moment the X server maps the first window that PROGRAM created. Watching the
// server's events rather than polling costs the program under test nothing
// and gives the time to within the event's delivery.
//
// The program's windows are told apart from the window manager's by their
// resource-id base: every X client allocates ids from its own range, and the
// window manager's range is known from its _NET_SUPPORTING_WM_CHECK window.
//
// Without --keep the program is ended (SIGTERM, then SIGKILL) before exiting.
// With --keep it keeps running and the line printed is "PID MILLISECONDS".
// Exit status: 0 measured, 1 timed out, 2 the program ended first, 3 no X.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <set>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

double nowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    auto *r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, std::uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return a;
}

// The window manager's id base, or ~0 when no EWMH window manager runs.
std::uint32_t windowManagerBase(xcb_connection_t *c, xcb_window_t root, std::uint32_t mask)
{
    const xcb_atom_t check = atom(c, "_NET_SUPPORTING_WM_CHECK");
    if (check == XCB_ATOM_NONE)
        return ~0u;
    auto *r = xcb_get_property_reply(c, xcb_get_property(c, 0, root, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
    std::uint32_t base = ~0u;
    if (r && xcb_get_property_value_length(r) == 4)
        base = *static_cast<std::uint32_t *>(xcb_get_property_value(r)) & ~mask;
    std::free(r);
    return base;
}

void endChild(pid_t pid)
{
    kill(pid, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

int usage()
{
    std::fprintf(stderr, "usage: bench_first_map [--timeout SECONDS] [--keep] [--log FILE] PROGRAM [ARGS...]\n");
    return 3;
}

} // namespace

int main(int argc, char *argv[])
{
    double timeoutMs = 20000;
    bool keep = false;
    const char *log = "/dev/null";
    int i = 1;
    for (; i < argc && argv[i][0] == '-'; ++i) {
        const std::string a = argv[i];
        if (a == "--timeout" && i + 1 < argc)
            timeoutMs = std::atof(argv[++i]) * 1000;
        else if (a == "--keep")
            keep = true;
        else if (a == "--log" && i + 1 < argc)
            log = argv[++i];
        else if (a == "--") {
            ++i;
            break;
        } else
            return usage();
    }
    if (i >= argc)
        return usage();

    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "bench_first_map: cannot open the display\n");
        return 3;
    }
    const xcb_setup_t *setup = xcb_get_setup(c);
    const xcb_window_t root = xcb_setup_roots_iterator(setup).data->root;
    const std::uint32_t mask = setup->resource_id_mask;
    const std::uint32_t ownBase = setup->resource_id_base & ~mask;
    const std::uint32_t wmBase = windowManagerBase(c, root, mask);
    const std::uint32_t rootEvents = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &rootEvents);
    // A round trip, so the selection is in force before the program starts.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));

    std::fflush(nullptr);
    const double start = nowMs();
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("bench_first_map: fork");
        return 3;
    }
    if (pid == 0) {
        close(xcb_get_file_descriptor(c));
        const int fd = open(log, O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd >= 0) {
            dup2(fd, STDOUT_FILENO);
            dup2(fd, STDERR_FILENO);
            close(fd);
        }
        setsid(); // the program must outlive us with --keep, signals and all
        execvp(argv[i], argv + i);
        std::fprintf(stderr, "bench_first_map: cannot run %s: %s\n", argv[i], std::strerror(errno));
        _exit(127);
    }

    std::set<xcb_window_t> theirs;
    double mappedAt = -1;
    auto mapped = [&] { mappedAt = nowMs(); };
    while (mappedAt < 0) {
        const double left = start + timeoutMs - nowMs();
        if (left <= 0) {
            std::fprintf(stderr, "bench_first_map: %s mapped no window within %.0f s\n", argv[i], timeoutMs / 1000);
            endChild(pid);
            return 1;
        }
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            std::fprintf(stderr, "bench_first_map: %s ended before mapping a window\n", argv[i]);
            return 2;
        }
        pollfd p{xcb_get_file_descriptor(c), POLLIN, 0};
        poll(&p, 1, int(std::min(left, 50.0)) + 1);
        while (xcb_generic_event_t *ev = xcb_poll_for_event(c)) {
            switch (ev->response_type & 0x7f) {
            case XCB_CREATE_NOTIFY: {
                auto *cn = reinterpret_cast<xcb_create_notify_event_t *>(ev);
                const std::uint32_t base = cn->window & ~mask;
                if (cn->parent != root || base == wmBase || base == ownBase)
                    break;
                theirs.insert(cn->window);
                // Once reparented by the window manager the window is no
                // longer the root's child, so watch the window itself.
                const std::uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
                xcb_change_window_attributes(c, cn->window, XCB_CW_EVENT_MASK, &events);
                auto *attr = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, cn->window), nullptr);
                if (attr && attr->map_state != XCB_MAP_STATE_UNMAPPED && mappedAt < 0)
                    mapped();
                std::free(attr);
                break;
            }
            case XCB_MAP_NOTIFY: {
                auto *mn = reinterpret_cast<xcb_map_notify_event_t *>(ev);
                if (theirs.count(mn->window) && mappedAt < 0)
                    mapped();
                break;
            }
            default:
                break;
            }
            std::free(ev);
        }
        if (xcb_connection_has_error(c)) {
            std::fprintf(stderr, "bench_first_map: lost the display\n");
            endChild(pid);
            return 3;
        }
    }
    xcb_disconnect(c);
    if (keep)
        std::printf("%d %.2f\n", int(pid), mappedAt - start);
    else {
        std::printf("%.2f\n", mappedAt - start);
        endChild(pid);
    }
    return 0;
}
