/*
 * Finds the folder of shipped resources and registers it with the engine's file lookup. The result
 * of executableDir() can be passed to findRoot(), and that result to addSearchPaths(), which
 * refuses the empty string a failed search returns.
 */
#include "game/app/ResourcePaths.h"

#include "engine/platform/FileUtils.h"

#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

const std::vector<std::string>& ResourcePaths::folders() {
    static const std::vector<std::string> list{"fonts", "shaders", "skins",
                                               "ui",    "values",  "views"};
    return list;
}

namespace {

// An empty dir is turned away first, because its "ui" would be looked up in the working directory.
// The error code makes a missing or unreadable folder answer false instead of throwing.
bool looksLikeRoot(const std::string& dir) {
    std::error_code ec;
    return !dir.empty() && fs::is_directory(fs::path(dir) / "ui", ec);
}

} // namespace

std::string ResourcePaths::findRoot(const std::string& executableDir, const std::string& fallback) {
    for (const std::string& candidate :
         {executableDir + "/resources", executableDir + "/../resources", fallback}) {
        if (looksLikeRoot(candidate)) {
            std::error_code ec;
            // Resolves ".." and symbolic links, so "/a/build/../resources" becomes "/a/resources"
            // when build is a plain folder. If that fails, the candidate is still usable as
            // written.
            fs::path normal = fs::weakly_canonical(candidate, ec);
            return ec ? candidate : normal.string();
        }
    }
    return "";
}

std::string ResourcePaths::executableDir() {
    char buffer[4096];
    // readlink() adds no terminating zero, so one byte of the buffer is held back for it.
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (n <= 0) return ".";
    buffer[n] = '\0';
    return fs::path(buffer).parent_path().string();
}

bool ResourcePaths::addSearchPaths(const std::string& root) {
    if (root.empty()) return false;
    engine::FileUtils& files = engine::FileUtils::shared();
    files.addSearchPath(root);
    for (const std::string& folder : folders()) files.addSearchPath(root + "/" + folder);
    return true;
}
