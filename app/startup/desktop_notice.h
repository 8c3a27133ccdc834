// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
#pragma once
// A start from the desktop's menu, its autostart or a desktop action has no
// terminal to read a refusal in: where the session has a bus with a
// notification service, the desktop shows it too.
#include <chrono>

class QString;

namespace marumi::desktop_notice {

// How long the notification service has to take the word; a stalled one
// must not keep a refused start from ending.
inline constexpr std::chrono::milliseconds kWait{2000};

// Shows `summary` and `body` as a desktop notification
// (org.freedesktop.Notifications) on the session bus; never starts a bus.
// Makes the Qt core application it needs, so call it where none exists yet.
// Returns whether the service took it.
bool tell(int argc, char *argv[], const QString &summary, const QString &body);

} // namespace marumi::desktop_notice
