// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
#include "app/window/window_watch.h"

#include <cstdlib>

#include <QSocketNotifier>

#include "app/x11_connection.h"

namespace marumi {

WindowWatch::WindowWatch(const QByteArray &display, QObject *parent) : QObject(parent), display_(display)
{
}

WindowWatch::~WindowWatch() = default;

void WindowWatch::start(xcb_window_t window)
{
    if (window_ != XCB_NONE || window == XCB_NONE)
        return;
    window_ = window;
    if (!open())
        QMetaObject::invokeMethod(this, &WindowWatch::lost, Qt::QueuedConnection);
}

// Opens the connection and selects the window's structure events on it.
// False when the display cannot be reached.
bool WindowWatch::open()
{
    if (events_) { // open() may run inside its activation
        events_->setEnabled(false);
        events_->deleteLater();
        events_ = nullptr;
    }
    parent_ = XCB_NONE;
    x_ = std::make_unique<x11::Connection>(display_);
    if (x_->broken())
        return false;
    xcb_connection_t *c = x_->c;
    const std::uint32_t structure = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    // Checked: a window destroyed before the watch began sends no
    // DestroyNotify; its id is no window any more.
    xcb_generic_error_t *error =
        xcb_request_check(c, xcb_change_window_attributes_checked(c, window_, XCB_CW_EVENT_MASK, &structure));
    const bool destroyed = error && error->error_code == XCB_WINDOW;
    std::free(error);
    if (destroyed) {
        QMetaObject::invokeMethod(this, &WindowWatch::gone, Qt::QueuedConnection);
        return true;
    }
    // Taken in by a window manager before the watch began: its decoration (our parent window) is
    // watched from here on, and the place is looked at once now.
    if (xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, window_), nullptr)) {
        followParent(tree->parent);
        std::free(tree);
    }
    events_ = new QSocketNotifier(xcb_get_file_descriptor(c), QSocketNotifier::Read, this);
    connect(events_, &QSocketNotifier::activated, this, &WindowWatch::hear);
    QMetaObject::invokeMethod(this, &WindowWatch::parentMayHaveMoved, Qt::QueuedConnection);
    return true;
}

// Hears the moves of `parent` instead of the parent before; the root's are
// none of ours. Errors (a decoration destroyed meanwhile) come as events and are
// passed over.
void WindowWatch::followParent(xcb_window_t parent)
{
    xcb_connection_t *c = x_->c;
    if (parent == x_->root)
        parent = XCB_NONE;
    if (parent == parent_)
        return;
    if (parent_ != XCB_NONE) {
        const std::uint32_t nothing = 0;
        xcb_change_window_attributes(c, parent_, XCB_CW_EVENT_MASK, &nothing);
    }
    parent_ = parent;
    if (parent_ != XCB_NONE) {
        const std::uint32_t structure = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(c, parent_, XCB_CW_EVENT_MASK, &structure);
    }
    xcb_flush(c);
}

void WindowWatch::hear()
{
    xcb_connection_t *c = x_->c;
    while (xcb_generic_event_t *event = xcb_poll_for_event(c)) {
        switch (event->response_type & 0x7f) {
        case XCB_DESTROY_NOTIFY:
            if (reinterpret_cast<xcb_destroy_notify_event_t *>(event)->window == window_) {
                followParent(x_->root);
                emit gone();
            }
            break;
        case XCB_REPARENT_NOTIFY: {
            const auto *reparent = reinterpret_cast<xcb_reparent_notify_event_t *>(event);
            if (reparent->window == window_) {
                followParent(reparent->parent);
                emit parentMayHaveMoved();
            }
            break;
        }
        case XCB_CONFIGURE_NOTIFY:
            if (parent_ != XCB_NONE && reinterpret_cast<xcb_configure_notify_event_t *>(event)->window == parent_)
                emit parentMayHaveMoved();
            break;
        default:
            break;
        }
        std::free(event);
    }
    // Killed by another client while Qt's own connection holds (were Qt's
    // broken, Qt would end the program): open another, or say so.
    if (x_->broken() && !open())
        emit lost();
}

} // namespace marumi
