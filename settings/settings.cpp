#include "settings/settings.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace marumi::settings {

std::filesystem::path defaultFilePath()
{
    if (const char *xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/')
        return std::filesystem::path(xdg) / kFileName;
    const char *home = std::getenv("HOME");
    if (!home || home[0] != '/') {
        const passwd *pw = getpwuid(getuid());
        home = pw && pw->pw_dir ? pw->pw_dir : "/";
    }
    return std::filesystem::path(home) / ".config" / kFileName;
}

} // namespace marumi::settings
