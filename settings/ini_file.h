#pragma once
// A small INI reader and writer with profile-function semantics:
// section and key names match without regard to letter case, values are read
// as the leading whole number, and a write replaces one key's value while
// keeping every other byte of the file.
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace marumi {

class IniFile {
public:
    explicit IniFile(std::filesystem::path path);

    const std::filesystem::path &path() const { return path_; }

    // The whole number at the start of the key's value: optional '-', then
    // decimal digits, stopping at the first other character; text that does
    // not start with a number reads 0; digits beyond 32 bits saturate.
    // A missing (or unreadable, or non-regular) file, section or key gives
    // `fallback`.
    std::int32_t readInt(std::string_view section, std::string_view key,
                         std::int32_t fallback) const;

    // Sets the key to `value`, creating the folder, file and section when
    // missing. Atomic: the old file stays whole when anything fails.
    // Returns false on failure; callers are free to ignore it.
    bool writeString(std::string_view section, std::string_view key,
                     std::string_view value) const;

private:
    std::filesystem::path path_;
};

} // namespace marumi
