// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
#pragma once
// The program's settings file: where it lives, what it holds, and typed
// access to its four keys. Every read and write of the program goes through
// one Settings object.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "settings/ini_file.h"

namespace marumi::settings {

inline constexpr std::string_view kFileName = "marumi2.ini";
inline constexpr std::string_view kSection = "settei";
inline constexpr std::string_view kScreenWidth = "sx";  // twips, at the last start
inline constexpr std::string_view kLeft = "ux";         // window left, twips
inline constexpr std::string_view kTop = "uy";          // window top, twips
inline constexpr std::string_view kRabbitKind = "Ushu"; // 1..4

// $XDG_CONFIG_HOME/marumi2.ini when that is an absolute path, else
// ~/.config/marumi2.ini (home from $HOME, else the password database).
std::filesystem::path defaultFilePath();

class Settings {
public:
    explicit Settings(std::filesystem::path file = defaultFilePath());

    // Removes what writes killed half way left behind (see IniFile).
    void removeLeftoverTemporaries() const { file_.removeLeftoverTemporaries(); }

    // Reads give the whole number at the start of the stored text, or the
    // fallback when the file, section or key is missing.
    std::int32_t screenWidth(std::int32_t fallback) const;
    std::int32_t left(std::int32_t fallback) const;
    std::int32_t top(std::int32_t fallback) const;
    std::int32_t rabbitKind(std::int32_t fallback) const;

    // Writes store the text form of the value; a failed write changes
    // nothing on disk (one that would take the file past the size reads
    // accept fails too). The first failure says so in one line on stderr
    // (a read-only file fails every write, and one line is enough); the
    // rest are reported only through the result.
    bool setScreenWidth(float twips) const;
    // The window's place: both keys in one write, so that no moment of the
    // file holds a place the window never had.
    bool setPlace(float leftTwips, float topTwips) const;
    bool setRabbitKind(std::int16_t kind) const;

    // The screen width a read gives back after setScreenWidth(twips): only
    // the whole part of "14745.6" comes back. A stored width equals the
    // current one when it equals this.
    static std::int32_t screenWidthAsRead(float twips);

private:
    bool reportFailure(bool written) const;

    IniFile file_;
    mutable std::atomic<bool> failureReported_{false};
};

} // namespace marumi::settings
