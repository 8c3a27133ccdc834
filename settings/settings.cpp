// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
#include "settings/settings.h"
#include "settings/terminal_text.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <string>
#include <unistd.h>

#include "settings/numbers.h"

namespace marumi::settings {

std::filesystem::path defaultFilePath()
{
    // The config folder comes from $XDG_CONFIG_HOME only when it begins with '/'. Otherwise it
    // comes from $HOME, then the password database's home, and finally "/" itself, so with neither
    // available the result is /.config/marumi2.ini.
    if (const char *xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/')
        return std::filesystem::path(xdg) / kFileName;
    const char *home = std::getenv("HOME");
    if (!home || home[0] != '/') {
        const passwd *pw = getpwuid(getuid());
        home = pw && pw->pw_dir && pw->pw_dir[0] == '/' ? pw->pw_dir : "/";
    }
    return std::filesystem::path(home) / ".config" / kFileName;
}

Settings::Settings(std::filesystem::path file) : file_(std::move(file)) {}

// Hands `written` back unchanged so each setter can return it directly. exchange(true) lets only
// the first failure print, even when several threads fail at once.
bool Settings::reportFailure(bool written) const
{
    if (!written && !failureReported_.exchange(true)) {
        // errno is copied before the std::string work below, which may allocate and is not bound
        // to leave errno as it was.
        const int error = errno;
        const std::string big =
            "it would be larger than the " + std::to_string(IniFile::kMaxFileSize) + " bytes it may have";
        // The two errors IniFile raises for its own rules get wording of their own. Any other
        // errno value prints strerror's text.
        const char *reason = error == EMLINK ? "it has other hard links"
                             : error == EFBIG ? big.c_str()
                                              : std::strerror(error);
        // The path comes from the environment.
        std::fprintf(stderr, "marumi2: cannot save the settings in %s: %s\n",
                     printable(file_.path().native()).c_str(), reason);
    }
    return written;
}

std::int32_t Settings::screenWidth(std::int32_t fallback) const
{
    return file_.readInt(kSection, kScreenWidth, fallback);
}

std::int32_t Settings::left(std::int32_t fallback) const
{
    return file_.readInt(kSection, kLeft, fallback);
}

std::int32_t Settings::top(std::int32_t fallback) const
{
    return file_.readInt(kSection, kTop, fallback);
}

std::int32_t Settings::rabbitKind(std::int32_t fallback) const
{
    return file_.readInt(kSection, kRabbitKind, fallback);
}

bool Settings::setScreenWidth(float twips) const
{
    // Most starts find the width they write there already; a write costs
    // two flushes to disk before the mascot shows.
    return reportFailure(file_.writeString(kSection, kScreenWidth, formatSingle(twips),
                                           IniFile::Unchanged::Skip));
}

// Formats the value and parses it exactly as a read does. 14745.6f stores "14745.6" and reads back
// 14745, while 1e8f stores "1E+08" and reads back 1, since the parse stops at 'E'.
std::int32_t Settings::screenWidthAsRead(float twips)
{
    return IniFile::leadingNumber(formatSingle(twips));
}

bool Settings::setPlace(float leftTwips, float topTwips) const
{
    // The KeyValue pairs built below are string_views into these two strings.
    const std::string left = formatSingle(leftTwips);
    const std::string top = formatSingle(topTwips);
    // Unlike setScreenWidth, this setter and setRabbitKind rewrite the file even when the stored
    // text would not change.
    return reportFailure(file_.writeStrings(kSection, {{kLeft, left}, {kTop, top}}));
}

bool Settings::setRabbitKind(std::int16_t kind) const
{
    // The kind is stored exactly as given; no range is checked here.
    return reportFailure(file_.writeString(kSection, kRabbitKind, formatInt16(kind)));
}

} // namespace marumi::settings
