// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
#include "tools/art_source.h"

#include <cctype>
#include <fstream>
#include <sstream>
#include <vector>

namespace marumi::art {

namespace {

// Splits on '\n' and drops one trailing '\r', so files saved with CRLF endings parse like LF ones.
// Empty text yields no lines, and a last line without a newline is still kept.
std::vector<std::string> splitLines(const std::string &text)
{
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// True for an empty line too; the unsigned char cast keeps std::isspace defined for bytes above
// 127.
bool isBlank(const std::string &s)
{
    for (unsigned char c : s)
        if (!std::isspace(c))
            return false;
    return true;
}

// Only lines starting with "//" in the first column count as whole-line comments; rfind from
// position 0 tests just that prefix.
bool isComment(const std::string &s) { return s.rfind("//", 0) == 0; }

std::vector<std::string> words(const std::string &s)
{
    std::vector<std::string> out;
    std::istringstream in(s);
    std::string w;
    while (in >> w)
        out.push_back(w);
    return out;
}

// Throws a SourceError phrased "name:line: what"; being noreturn, callers carry on as if the check
// had passed.
[[noreturn]] void fail(const std::string &name, int line, const std::string &what)
{
    throw SourceError(name + ":" + std::to_string(line) + ": " + what);
}

// At most four characters, enough for "-1" and "255", and std::stoi must use all of them: "12a"
// stops after two characters and is refused, while "256" parses and is left to the caller's range
// check.
bool parseComponent(const std::string &s, int &value)
{
    if (s.empty() || s.size() > 4)
        return false;
    std::size_t used = 0;
    try {
        value = std::stoi(s, &used);
    } catch (const std::exception &) {
        return false;
    }
    return used == s.size();
}

// "X R G B" with components 0-255, or -1 -1 -1 for a transparent entry.
std::pair<char, Colour> parseEntry(const std::vector<std::string> &w, const std::string &name,
                                   int line)
{
    // The loop admits -1 to 255 per component; the branch below allows -1 only as all three, so
    // "-1 0 0" fails while "-1 -1 -1" gives a transparent entry whose r, g and b stay 0.
    if (w.size() != 4)
        fail(name, line, "expected <char> <red> <green> <blue>");
    if (w[0].size() != 1 || std::isspace(static_cast<unsigned char>(w[0][0])))
        fail(name, line, "the pixel character must be one visible character, got '" + w[0] + "'");
    int c[3];
    for (int i = 0; i < 3; ++i)
        if (!parseComponent(w[i + 1], c[i]) || c[i] < -1 || c[i] > 255)
            fail(name, line, "colour component '" + w[i + 1] + "' is not a number from 0 to 255");
    Colour colour;
    if (c[0] == -1 && c[1] == -1 && c[2] == -1)
        colour.transparent = true;
    else if (c[0] < 0 || c[1] < 0 || c[2] < 0)
        fail(name, line, "only -1 -1 -1 (transparent) may use -1");
    else
        colour = {c[0], c[1], c[2], false};
    return {w[0][0], colour};
}

} // namespace

std::string readTextFile(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw SourceError(path.string() + ": cannot be read");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

Legend parseLegend(const std::string &text, const std::string &name)
{
    Legend legend;
    int lineNo = 0;
    // lineNo advances on blank and comment lines as well, so messages name the line as it stands
    // in the file.
    for (const std::string &line : splitLines(text)) {
        ++lineNo;
        if (isBlank(line) || isComment(line))
            continue;
        // A trailing comment; searched from the second character so that
        // '/' itself could still be a pixel character.
        std::string body = line;
        // For "# 0 0 0 // outline" the body becomes "# 0 0 0 "; a line starting with "//" never
        // gets here, since isComment skipped it.
        if (auto cut = body.find("//", 1); cut != std::string::npos)
            body.resize(cut);
        auto [c, colour] = parseEntry(words(body), name, lineNo);
        // A character may be defined only once in the legend; the second entry fails at its own
        // line.
        if (legend.count(c))
            fail(name, lineNo, std::string("character '") + c + "' is defined twice");
        legend[c] = colour;
    }
    if (legend.empty())
        throw SourceError(name + ": no colours defined");
    return legend;
}

Legend loadLegend(const std::filesystem::path &path)
{
    return parseLegend(readTextFile(path), path.string());
}

Grid parseGrid(const std::string &text, const std::string &name, const Legend &shared,
               Transparency transparency, int size)
{
    // The grid starts from a copy of the shared legend, so this file's color headers add or
    // replace entries for this grid only.
    Grid grid;
    grid.name = name;
    grid.size = size;
    grid.legend = shared;
    int rows = 0;
    int lineNo = 0;
    const auto lines = splitLines(text);
    for (const std::string &line : lines) {
        ++lineNo;
        if (isComment(line))
            continue;
        // Before the first row, blank lines are skipped and headers read; once a row is taken,
        // blank lines inside the grid are no longer skipped and fail the length check below.
        if (rows == 0) {
            if (isBlank(line))
                continue;
            // Headers are "name: value" and come before the first grid row.
            auto colon = line.find(':');
            // A header needs at least one character before the first ':', all of them letters, so
            // a row such as "#..:" is taken as a grid row.
            bool header = colon != std::string::npos && colon > 0;
            for (std::size_t i = 0; header && i < colon; ++i)
                header = std::isalpha(static_cast<unsigned char>(line[i]));
            if (header) {
                const std::string key = line.substr(0, colon);
                const auto value = words(line.substr(colon + 1));
                if (key == "color") {
                    auto [c, colour] = parseEntry(value, name, lineNo);
                    // Unlike in the legend file, a repeated color header silently overwrites the
                    // earlier entry.
                    grid.legend[c] = colour;
                } else if (key == "lid") {
                    if (value.size() != 1 || value[0].size() != 1)
                        fail(name, lineNo, "expected lid: <one character>");
                    grid.lid = value[0][0];
                    grid.lidLine = lineNo;
                } else {
                    fail(name, lineNo, "unknown header '" + key + "' (known: color, lid)");
                }
                continue;
            }
            // Reached on the first line that is not a header, so the lid may name a colour added
            // by any color header above it.
            if (grid.lid) {
                const char lid = *grid.lid;
                if (!grid.legend.count(lid))
                    fail(name, grid.lidLine, std::string("lid character '") + lid + "' is not in the legend");
                if (isEyeChar(lid) || grid.legend.at(lid).transparent)
                    fail(name, grid.lidLine, std::string("lid character '") + lid + "' must be an ordinary colour");
            }
        }
        // After the last row only blank lines may follow; comments were already skipped.
        if (rows == size) {
            if (isBlank(line))
                continue;
            fail(name, lineNo, "more than " + std::to_string(size) + " grid rows");
        }
        // Every row needs exactly size characters: with size 32, a 31-character line fails as
        // "grid row N has 31 characters, expected 32".
        if (line.size() != std::size_t(size))
            fail(name, lineNo, "grid row " + std::to_string(rows + 1) + " has " + std::to_string(line.size())
                                   + " characters, expected " + std::to_string(size));
        for (int x = 0; x < size; ++x) {
            const char c = line[x];
            auto it = grid.legend.find(c);
            if (it == grid.legend.end())
                fail(name, lineNo, "column " + std::to_string(x) + ": unknown character '" + std::string(1, c) + "'");
            if (it->second.transparent && transparency == Transparency::Forbidden)
                fail(name, lineNo, "column " + std::to_string(x) + ": transparent '" + std::string(1, c)
                                       + "' is only allowed in the program icon");
        }
        grid.px.push_back(line);
        grid.lineOf.push_back(lineNo);
        ++rows;
    }
    // lineNo is now the last line of the text (0 for empty text), so a short grid is reported at
    // the end of the file.
    if (rows != size)
        fail(name, lineNo, "the grid has " + std::to_string(rows) + " rows, expected " + std::to_string(size));
    return grid;
}

std::optional<Grid> loadGrid(const std::filesystem::path &path, const Legend &shared,
                             Transparency transparency, int size)
{
    std::error_code ec;
    // exists with an error_code treats a failed check as absence instead of throwing; a file that
    // exists but cannot be opened still throws from readTextFile.
    if (!std::filesystem::exists(path, ec))
        return std::nullopt;
    return parseGrid(readTextFile(path), path.string(), shared, transparency, size);
}

} // namespace marumi::art
