#pragma once
// Puts the whole atlas together from the art sources and the drawn geometry,
// and makes the program icon.
#include <filesystem>
#include <string>
#include <vector>

#include <QImage>

namespace marumi::art {

struct Sources {
    std::filesystem::path palette; // the shared legend
    std::filesystem::path rabbits; // k<kind>-d<direction>.txt
    std::filesystem::path icons;   // rabbit1..4.txt, about.txt, program.txt

    static Sources in(const std::filesystem::path &assetsDir);
};

struct Assets {
    QImage atlas;       // 256 x 464, RGB32
    QImage programIcon; // 32 x 32, ARGB32
    std::vector<std::string> warnings; // missing drawings replaced by placeholders
};

inline constexpr QRgb kIconGrey = 0xffc0c0c0u;

// Throws SourceError on any fault in a source.
Assets buildAssets(const Sources &sources);

} // namespace marumi::art
