// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
#pragma once
// A small INI reader and writer with profile-function semantics:
// section and key names match without regard to letter case, values are read
// as the leading whole number, and a write replaces one key's value while
// keeping every other byte of the file.
//
// The file form this reads:
// - Lines end in LF or CRLF; a UTF-8 byte-order mark at the very start is
//   skipped (and kept on writes).
// - A line whose first non-blank character is '[' starts a section; its name
//   is the text up to the first ']' (or the end of the line), without the
//   blanks (spaces, tabs) around it.
// - Inside a section, a line with '=' is a key: the name is the text before
//   the first '=' without blanks around it, the value starts after '=' and
//   the blanks that follow it. Other lines (comments, junk) are ignored but
//   kept; so are keys before the first section.
// - Names compare with ASCII case folding. When a section name appears more
//   than once only the first such section counts, and inside it the first
//   line with the key counts; reads and writes agree on this.
// - Files larger than kMaxFileSize, and anything that is not a regular file
//   (a FIFO, a device, a folder), are treated as unreadable: reads give the
//   fallback and writes fail without touching them. A write that would
//   make the file larger than that fails too (EFBIG), so no write of ours
//   leaves a file the reader turns away.
// - A symbolic link in the file's place is followed, so the link survives a
//   write and the target is rewritten in its own folder.
// - A file the user may not write (by its mode and owner: a 0444 file is
//   read-only to its owner, and to root too) is left as it is: the user
//   made it read-only on purpose. So is a file with other hard links.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string_view>
#include <utility>

namespace marumi {

class IniFile {
public:
    // A settings file of a few lines has no reason to be larger; the cap
    // keeps a hostile or mistaken file from costing much memory or time.
    static constexpr std::size_t kMaxFileSize = 16 * 1024 * 1024;

    explicit IniFile(std::filesystem::path path);

    const std::filesystem::path &path() const { return path_; }

    // The whole number at the start of the key's value: optional '-', then
    // decimal digits, stopping at the first other character; text that does
    // not start with a number reads 0 ("+5", "", "-" and "x" all read 0,
    // "7080.5" reads 7080); digits beyond 32 bits saturate.
    // A missing (or unreadable, or non-regular) file, section or key gives
    // `fallback`. Never throws.
    std::int32_t readInt(std::string_view section, std::string_view key,
                         std::int32_t fallback) const;
    // How readInt reads a value's text.
    static std::int32_t leadingNumber(std::string_view text);

    // Sets the key to `value`, creating the folder, file and section when
    // missing. An existing key keeps its line: its spelling, the blanks around
    // '=' and the line ending stay, only the value text after them changes.
    // A new key goes after the last non-blank line of its section; a new
    // section goes at the end of the file. New lines use CRLF when the file's
    // first line ends in CRLF, else LF. Every other byte stays as it was.
    //
    // Atomic: the new content goes to a temporary file in the same folder,
    // is synced and renamed over the old file (whose permission bits it
    // takes), so the old file stays whole when anything fails.
    // Returns false on failure, and for names or values that cannot be
    // stored as one line (line breaks, NUL, '=' or leading '[' in a key, ']'
    // in a section, empty names). errno then says why; EACCES for a file
    // the user may not write, EMLINK for one with other hard links.
    // Callers are free to ignore it. Never throws.
    //
    // With `unchanged` at Skip, a write that would leave the file's bytes as
    // they are is not made (and succeeds): no new file, no flush to disk.
    enum class Unchanged { Rewrite, Skip };
    bool writeString(std::string_view section, std::string_view key, std::string_view value,
                     Unchanged unchanged = Unchanged::Rewrite) const;

    // Several keys of one section in one replace: the file holds all of the
    // new values or none of them. The bytes are those that writeString of
    // each key in turn would leave.
    using KeyValue = std::pair<std::string_view, std::string_view>;
    bool writeStrings(std::string_view section, std::initializer_list<KeyValue> values,
                      Unchanged unchanged = Unchanged::Rewrite) const;

    // A write cut short by a kill leaves its temporary file behind. This
    // removes such files from the folder of the file (after links): names
    // of exactly the form writes use, regular files of this user, not
    // changed for kLeftoverAge, so that a write in progress is never
    // touched. Never throws.
    static constexpr std::chrono::seconds kLeftoverAge{60};
    void removeLeftoverTemporaries() const;

private:
    std::filesystem::path path_;
};

} // namespace marumi
