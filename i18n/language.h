// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
#pragma once
// Which language the program speaks. Its own texts are written in Japanese;
// an English translation is built into the program for everyone else.
#include <string_view>

class QCoreApplication;

namespace marumi::language {

enum class Language { Japanese, English };

// The user's language settings, as the environment gives them.
struct Settings {
    std::string_view language;   // LANGUAGE: a list such as "ja:en", in order of preference
    std::string_view lcAll;      // LC_ALL
    std::string_view lcMessages; // LC_MESSAGES
    std::string_view lang;       // LANG
};

// The language to show. LANGUAGE comes first, and its first entry that is
// Japanese or English decides; else the locale the first non-empty one of
// LC_ALL, LC_MESSAGES and LANG names. Japanese for a Japanese locale and for
// C/POSIX (the program's own texts), English for every other language.
Language choose(const Settings &settings);

// The settings of this process.
Settings fromEnvironment();

// Installs the translation for `language` into `app` (Japanese needs none).
// False when the English translation cannot be loaded; the program then
// stays in Japanese.
bool install(QCoreApplication &app, Language language);

} // namespace marumi::language
