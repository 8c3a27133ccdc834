// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
#include "settings/terminal_text.h"

namespace marumi {

namespace {

// The length of the UTF-8 sequence at the start of `text`, or 0 when none
// starts there.
std::size_t sequenceLength(std::string_view text)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    const std::size_t length = lead >= 0xf0 && lead <= 0xf4 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc2 ? 2 : 0;
    if (length == 0 || lead > 0xf4 || text.size() < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i)
        if ((byte(i) & 0xc0) != 0x80)
            return 0;
    return length;
}

} // namespace

std::string printable(std::string_view text, bool keepLineEnds)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    while (!text.empty()) {
        const auto lead = static_cast<unsigned char>(text.front());
        std::size_t length = lead < 0x80 ? 1 : sequenceLength(text);
        // U+0080 to U+009F, the C1 controls, are C2 80 to C2 9F.
        const bool control = (lead < 0x20 && !(keepLineEnds && lead == '\n')) || lead == 0x7f
            || (length == 2 && lead == 0xc2 && static_cast<unsigned char>(text[1]) < 0xa0);
        if (length == 0 || control) {
            length = length == 0 ? 1 : length;
            for (std::size_t i = 0; i < length; ++i) {
                const auto c = static_cast<unsigned char>(text[i]);
                out.append("\\x").append(1, kDigits[c >> 4]).append(1, kDigits[c & 15]);
            }
        } else {
            out.append(text.substr(0, length));
        }
        text.remove_prefix(length);
    }
    return out;
}

} // namespace marumi
