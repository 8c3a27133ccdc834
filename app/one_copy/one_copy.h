// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
#pragma once
// One mascot on a desktop: the order in which a start looks for a running
// copy, takes the lock, and keeps it while it runs. The lock is
// SingleInstance's; the talk between two copies is running_copy's.
#include <functional>
#include <optional>
#include <string>

#include "app/one_copy/single_instance.h"

class QObject;

namespace marumi::one_copy {

// Before any window and before the settings file is touched: a second start
// has the running copy show itself (or end, with --quit) and leaves. The
// status this start ends with, or nothing where it is the first.
std::optional<int> answerIfRunning(const std::string &display, bool quit);

// Once the display is known to be good: takes the lock for this copy. A copy
// that started at the same moment and won is handed over to as above; with
// no folder of the user's alone for a lock the start is refused, saying
// where it looked. The status this start ends with, or nothing where it
// runs.
std::optional<int> take(SingleInstance &instance, const std::string &display);

// While it runs: where the lock file goes missing it is taken again at
// once; a copy that started in between keeps it, and this one calls
// `giveWay`, so that one mascot is left. Watches for as long as `context`.
void keepTheLock(SingleInstance &instance, QObject *context, std::function<void()> giveWay);

} // namespace marumi::one_copy
