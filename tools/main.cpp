// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
// marumi_atlasgen: builds assets/atlas.bmp, the program icon in every size
// of the icon theme (assets/marumi2.png for 32 pixels, marumi2-<size>.png for
// the others) and the contact sheet from the text sources in assets/.
//
//   marumi_atlasgen --assets <assets dir> [--out <dir>] [--sheet <png>]
//
// --out defaults to the assets directory. Nothing is written unless every
// source is valid.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include <QBuffer>
#include <QByteArray>
#include <QGuiApplication>
#include <QSaveFile>

#include "tools/art_source.h"
#include "tools/atlas_builder.h"
#include "tools/contact_sheet.h"
#include "tools/encode.h"

namespace fs = std::filesystem;
using namespace marumi::art;

namespace {

int usage()
{
    std::fprintf(stderr, "usage: marumi_atlasgen --assets <dir> [--out <dir>] [--sheet <file.png>]\n");
    return 2;
}

void writeFile(const fs::path &path, const QByteArray &bytes)
{
    QSaveFile file(QString::fromStdString(path.string()));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error(path.string() + ": cannot be written");
}

} // namespace

int main(int argc, char *argv[])
{
    fs::path assetsDir, outDir, sheetPath;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc)
            return usage();
        if (arg == "--assets")
            assetsDir = argv[++i];
        else if (arg == "--out")
            outDir = argv[++i];
        else if (arg == "--sheet")
            sheetPath = argv[++i];
        else
            return usage();
    }
    if (assetsDir.empty())
        return usage();
    if (outDir.empty())
        outDir = assetsDir;

    // Labels on the contact sheet need fonts, hence a GUI application, but
    // never a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    try {
        const Assets assets = buildAssets(Sources::in(assetsDir));
        for (const std::string &warning : assets.warnings)
            std::fprintf(stderr, "marumi_atlasgen: warning: %s\n", warning.c_str());
        const QByteArray bmp = encodeBmp8(assets.atlas);
        std::map<std::string, QByteArray> icons;
        for (const auto &[size, icon] : assets.themeIcons)
            icons[size == kProgramIconSize ? "marumi2.png" : "marumi2-" + std::to_string(size) + ".png"] =
                encodeIndexedPng(icon);
        QByteArray sheet;
        if (!sheetPath.empty()) {
            QImage picture = contactSheet(assets.atlas, assets.themeIcons);
            QBuffer buffer(&sheet);
            buffer.open(QIODevice::WriteOnly);
            if (!picture.save(&buffer, "PNG"))
                throw std::runtime_error("the contact sheet could not be encoded");
        }
        fs::create_directories(outDir);
        writeFile(outDir / "atlas.bmp", bmp);
        for (const auto &[name, png] : icons)
            writeFile(outDir / name, png);
        if (!sheetPath.empty()) {
            if (sheetPath.has_parent_path())
                fs::create_directories(sheetPath.parent_path());
            writeFile(sheetPath, sheet);
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "marumi_atlasgen: error: %s\n", e.what());
        return 1;
    }
    return 0;
}
