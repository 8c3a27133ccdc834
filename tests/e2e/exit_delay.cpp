// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
// Preloaded into the program under test: once exit() has run every exit
// handler and static destructor, wait a while before the process ends. A
// thread still running then, or a connection closed twice, has time to show
// itself instead of being cut short by the end of the process.
#include <ctime>

__attribute__((destructor)) static void waitAfterExitHandlers()
{
    const timespec pause = {0, 200 * 1000 * 1000};
    nanosleep(&pause, nullptr);
}
