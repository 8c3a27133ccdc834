// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
#pragma once
// Qt's own warnings quote what they were given (a -style name, a font, an
// environment variable) as it is. They go to stderr through a handler that
// escapes control characters, as every other line of the program does.

namespace marumi::qt_messages {

// Before anything that could warn: the first thing main() does.
void escapeControlCharacters();

} // namespace marumi::qt_messages
