/*
 * Picks the save folder from the environment, trying the XDG variable before the home folder.
 */
#include "runtime/storage/key_value_store.h"

#include "runtime/base/log.h"

#include <cstdlib>

namespace rt {

std::filesystem::path default_data_dir() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg != '\0') {
        return std::filesystem::path(xdg) / "riffball";
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return std::filesystem::path(home) / ".local" / "share" / "riffball";
    }
    // Last resort: the relative path returned here depends on the folder the program was started
    // in.
    log_warning("neither XDG_DATA_HOME nor HOME is set; keeping progress in the current folder");
    return ".";
}

}  // namespace rt
