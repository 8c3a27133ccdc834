#pragma once
// Where the settings file lives and what it holds.
#include <filesystem>
#include <string_view>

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

} // namespace marumi::settings
