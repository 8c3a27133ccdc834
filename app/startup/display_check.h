// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
#pragma once
// The window system, chosen and tried before Qt starts. Qt meets a display
// it cannot use with an abort (and a core dump), waits forever on one that
// does not answer, and on a windowless platform runs on unseen; here each of
// these ends the start with one line instead.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace marumi::display_check {

// How long a display has to answer the connection.
constexpr std::chrono::seconds kAnswerTime{5};

// The platform for Qt from QT_QPA_PLATFORM (which -platform also sets): the
// X11 one, with its options, for an empty or X11 or Wayland setting (the
// mascot runs through XWayland on Wayland: a Wayland client may neither
// place its own window nor see the pointer outside it). Any other platform
// gives no value. A list ("wayland;xcb") counts by its first entry, the one
// Qt would try first.
std::optional<std::string> x11Platform(std::string_view setting);

// Whether an X server's answer to a connection (the setup block, as long as
// the server said it is) is one: an X11 answer whose screens, and their
// depths and visuals, all lie within the block. A server that sends junk
// is not to be believed; Qt would read past the block.
bool setupIsWhole(const std::uint8_t *setup, std::size_t size);

// Checks the platform and $DISPLAY (which -display also sets), sets
// QT_QPA_PLATFORM for Qt, and points any -platform of argv at it. On a
// refusal gives the line to print (without the program's name); nothing
// has been written then.
std::optional<std::string> choose(int argc, char *argv[]);

} // namespace marumi::display_check
