// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
#pragma once
// The text form of the art: the shared legend (palette.txt) and square pixel
// grids with their headers, 32 x 32 but for the program icon's own sizes. Parsing is strict because a typo in a grid would
// otherwise only show up as a wrong pixel somewhere in a 256 x 464 picture.
#include <array>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <QRgb>

namespace marumi::art {

// A fault in a source file, phrased "file:line: what is wrong".
class SourceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Colour {
    int r = 0, g = 0, b = 0;
    bool transparent = false;
    QRgb rgb() const { return transparent ? qRgba(0, 0, 0, 0) : qRgb(r, g, b); }
    bool operator==(const Colour &) const = default;
};

using Legend = std::map<char, Colour>;

inline constexpr int kGridSize = 32;
inline constexpr QRgb kWhite = 0xffffffffu;
inline constexpr QRgb kBlack = 0xff000000u;

// Eye pixels are known by their character, not their colour: `E` is as black
// as the outline `#`, but only `E` takes part in blinking.
constexpr bool isEyeChar(char c) { return c == 'E' || c == 'b' || c == 'n'; }

struct Grid {
    std::string name;                // file name used in messages
    int size = kGridSize;            // rows, and characters in each
    std::vector<std::string> px;     // [row][column]
    std::vector<int> lineOf;         // source line of each grid row
    Legend legend;                   // shared legend plus this file's entries
    std::optional<char> lid;
    int lidLine = 0;

    QRgb rgb(int x, int y) const { return legend.at(px[y][x]).rgb(); }
    std::string where(int row) const { return name + ":" + std::to_string(lineOf[row]); }
};

Legend parseLegend(const std::string &text, const std::string &name);
Legend loadLegend(const std::filesystem::path &path);

enum class Transparency { Forbidden, Allowed };

// Throws SourceError for anything but headers, comments and exactly `size`
// rows of `size` legend characters.
Grid parseGrid(const std::string &text, const std::string &name, const Legend &shared,
               Transparency transparency = Transparency::Forbidden, int size = kGridSize);

// As parseGrid; nullopt when the file does not exist.
std::optional<Grid> loadGrid(const std::filesystem::path &path, const Legend &shared,
                             Transparency transparency = Transparency::Forbidden, int size = kGridSize);

std::string readTextFile(const std::filesystem::path &path);

} // namespace marumi::art
