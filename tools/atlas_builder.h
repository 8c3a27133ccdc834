// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
#pragma once
// Puts the whole atlas together from the art sources and the drawn geometry,
// and makes the program icon.
#include <array>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <QImage>

namespace marumi::art {

struct Sources {
    std::filesystem::path palette; // the shared legend
    std::filesystem::path rabbits; // k<kind>-d<direction>.txt
    std::filesystem::path icons;   // rabbit1..4.txt, about.txt, program.txt, program-<size>.txt

    static Sources in(const std::filesystem::path &assetsDir);
};

// The program icon's sizes in the desktop's icon theme. 32 is the icon the
// program shows itself; the sizes it divides whole are its pixels scaled up,
// and the others are drawn on their own, since 0.5, 0.75 or 1.5 times the
// 32-pixel art would blur or lose pixels.
inline constexpr int kProgramIconSize = 32;
inline constexpr std::array kThemeIconSizes{16, 22, 24, 32, 48, 64, 128, 256};
constexpr bool isScaledIconSize(int size)
{
    return size > kProgramIconSize && size % kProgramIconSize == 0;
}

struct Assets {
    QImage atlas;       // 256 x 464, RGB32
    QImage programIcon; // 32 x 32, ARGB32
    std::map<int, QImage> themeIcons; // every size of kThemeIconSizes, ARGB32
    std::vector<std::string> warnings; // missing drawings replaced by placeholders
};

// The source of a drawn size of the program icon: program.txt for 32 pixels,
// program-<size>.txt for the others.
std::filesystem::path programIconSource(const Sources &sources, int size);

inline constexpr QRgb kIconGrey = 0xffc0c0c0u;

// Throws SourceError on any fault in a source.
Assets buildAssets(const Sources &sources);

} // namespace marumi::art
