#include "settings/ini_file.h"

#include <fstream>
#include <sstream>

namespace marumi {

// Provisional implementation; replaced by the full one with its tests.
IniFile::IniFile(std::filesystem::path path) : path_(std::move(path)) {}

std::int32_t IniFile::readInt(std::string_view section, std::string_view key,
                              std::int32_t fallback) const
{
    std::ifstream in(path_);
    std::string line;
    bool inSection = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '[') {
            inSection = line.substr(1, line.find(']') - 1) == section;
            continue;
        }
        auto eq = line.find('=');
        if (inSection && eq != std::string::npos && line.substr(0, eq) == key)
            return std::atoi(line.c_str() + eq + 1);
    }
    return fallback;
}

bool IniFile::writeString(std::string_view section, std::string_view key,
                          std::string_view value) const
{
    std::ifstream in(path_);
    std::stringstream out;
    std::string line;
    bool inSection = false, done = false, seen = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '[') {
            if (inSection && !done) { out << key << '=' << value << '\n'; done = true; }
            inSection = line.substr(1, line.find(']') - 1) == section;
            seen = seen || inSection;
        } else if (inSection && line.substr(0, line.find('=')) == key) {
            out << key << '=' << value << '\n';
            done = true;
            continue;
        }
        out << line << '\n';
    }
    if (!done) {
        if (!seen) out << '[' << section << "]\n";
        out << key << '=' << value << '\n';
    }
    std::filesystem::create_directories(path_.parent_path());
    std::ofstream o(path_, std::ios::trunc);
    o << out.str();
    return bool(o);
}

} // namespace marumi
