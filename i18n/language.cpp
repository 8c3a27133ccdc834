// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
#include "i18n/language.h"

#include <cstdlib>
#include <optional>

#include <QCoreApplication>
#include <QTranslator>

namespace marumi::language {

namespace {

// The language a locale or language name stands for, when it is one of ours:
// "ja", "ja_JP", "ja_JP.UTF-8", "ja_JP@...", and the same for "en".
std::optional<Language> named(std::string_view name)
{
    // A code matches only when followed by the end or by '_', '.' or '@'. So "ja_JP.UTF-8" is
    // Japanese, while "english" matches no code, because 'g' follows "en".
    auto is = [name](std::string_view code) {
        return name.starts_with(code)
            && (name.size() == code.size() || name[code.size()] == '_' || name[code.size()] == '.'
                || name[code.size()] == '@');
    };
    if (is("ja"))
        return Language::Japanese;
    if (is("en"))
        return Language::English;
    return std::nullopt;
}

// An empty locale counts as plain C, so a process with none of the four variables set shows
// Japanese.
bool isPlainC(std::string_view locale)
{
    return locale.empty() || locale == "C" || locale == "POSIX" || locale.starts_with("C.")
        || locale.starts_with("POSIX.");
}

std::string_view variable(const char *name)
{
    // An unset variable reads as an empty view, the same as one set to nothing.
    const char *value = std::getenv(name);
    return value ? value : "";
}

} // namespace

Language choose(const Settings &settings)
{
    std::string_view list = settings.language;
    // Entries are taken left to right at each ':'. An empty or unknown entry is skipped, so
    // "fr::en:ja" gives English, its first entry that is ours.
    while (!list.empty()) {
        const std::size_t colon = list.find(':');
        const std::string_view entry = list.substr(0, colon);
        list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
        if (const std::optional<Language> language = named(entry))
            return *language;
    }
    // An empty variable passes the choice on to the next one, but a set one decides, even when it
    // names neither language.
    std::string_view locale = settings.lcAll;
    if (locale.empty())
        locale = settings.lcMessages;
    if (locale.empty())
        locale = settings.lang;
    if (isPlainC(locale))
        return Language::Japanese;
    return named(locale).value_or(Language::English);
}

Settings fromEnvironment()
{
    return {variable("LANGUAGE"), variable("LC_ALL"), variable("LC_MESSAGES"), variable("LANG")};
}

bool install(QCoreApplication &app, Language language)
{
    // The program's texts are already Japanese, so there is nothing to load and this counts as
    // success.
    if (language == Language::Japanese)
        return true;
    // The translator is a child of `app`, which owns it once kept. When loading fails it is
    // deleted here instead.
    auto *translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral(":/i18n/marumi2_en.qm"))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

} // namespace marumi::language
