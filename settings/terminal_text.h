// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
#pragma once
// Text from outside (a name from the command line, the environment, a file,
// a peer) on its way to a terminal. Kept beside the settings code, the
// lowest library every part of the program links, because the settings
// report their file's path too.
#include <string>
#include <string_view>

namespace marumi {

// `text` as it may go to a terminal: control characters (C0, DEL and C1,
// which start escape sequences) and bytes that are no UTF-8 come out as
// \xNN, so a name from the command line or the environment cannot move
// the cursor or retitle the window. With `keepLineEnds`, "\n" stays as it
// is, for messages that are laid out in lines of their own.
std::string printable(std::string_view text, bool keepLineEnds = false);

} // namespace marumi
