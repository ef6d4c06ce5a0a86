#pragma once

#include <string>
#include <vector>

// Where the shipped resources are and how the game searches them. A resource root holds the
// folders "fonts", "shaders", "skins", "ui", "values" and "views"; the root itself is the
// default path and the folders are searched after it, in that order.
class ResourcePaths {
public:
    // The folders, in search order.
    static const std::vector<std::string>& folders();

    // The first candidate that is a directory holding a "ui" folder: "resources" beside the
    // executable, "../resources" beside it (a build tree), then the fallback (the source
    // tree's folder, compiled into the desktop program). "" when none fits.
    static std::string findRoot(const std::string& executableDir, const std::string& fallback);

    // The directory of the running program ("." when it cannot be read).
    static std::string executableDir();

    // Adds root and then each folder under it to the engine's search paths, after the paths
    // already there. False (and nothing added) for an empty root.
    static bool addSearchPaths(const std::string& root);
};
