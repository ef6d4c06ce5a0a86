#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

// Resource lookup through ordered search paths, whole-file reads, and the per-user writable
// directory where player data lives. Writes replace files atomically so that a crash leaves
// either the old or the new content, never a mixture.
class FileUtils {
public:
    static FileUtils& shared();

    // A search path is a directory; a trailing '/' is added when missing. front = true makes it
    // the first one tried, otherwise the last; a path already listed moves there.
    void addSearchPath(const std::string& dir, bool front = false);
    void setSearchPaths(std::vector<std::string> dirs);
    const std::vector<std::string>& getSearchPaths() const;

    // An absolute path is returned as-is when it names an existing file; a relative name is tried
    // in each search path in order and the first existing file wins. "" when nothing matches.
    // Directories do not count as files.
    std::string fullPathForFilename(const std::string& name) const;
    bool isFileExist(const std::string& nameOrPath) const;
    // fullPathForFilename for the caches of loaded assets (pictures, sheets, fonts), which ask
    // for the same names over and over: a name found once is answered from memory, without
    // touching the disk, until the search paths change. Names not found are looked up again
    // each time. Main thread only.
    const std::string& resolvedPathFor(const std::string& name) const;
    // Whole-file reads through fullPathForFilename; empty on any failure.
    std::string getStringFromFile(const std::string& nameOrPath) const;
    std::vector<uint8_t> getDataFromFile(const std::string& nameOrPath) const;

    // The player's data directory with a trailing '/', created on first use. "" when no usable
    // home directory exists; writes under it then fail cleanly.
    std::string getWritablePath() const;
    // Overrides the directory (the --data-dir flag and tests). An empty value returns to the
    // directory derived from the environment. Does not move the shared settings store; use
    // SettingsStore::setSharedPath for that.
    void setWritablePath(const std::string& dir);

    bool writeStringToFile(const std::string& data, const std::string& fullPath) const;
    bool writeDataToFile(const std::vector<uint8_t>& data, const std::string& fullPath) const;
    // True when the file was removed; false when it did not exist or could not be removed.
    bool removeFile(const std::string& fullPath) const;
    // Creates the directory and its missing parents; true when it exists afterwards.
    bool createDirectories(const std::string& dir) const;

    // The writable directory as derived from an override, $XDG_DATA_HOME and $HOME (either may be
    // null), with a trailing '/'. Falls back to the account's home from the password database
    // when HOME is unusable; "" when there is no usable directory at all.
    static std::string resolveWritableDirectory(const char* xdgDataHome, const char* home,
                                                const std::string& overrideDir);

private:
    std::vector<std::string> _searchPaths;
    // Emptied with the paths. Room workers dress creatures on several threads at once, so the
    // cache is read under a shared lock and filled under its own.
    mutable std::unordered_map<std::string, std::string> _resolved;
    mutable std::shared_mutex _resolvedMutex;
    std::string _writableOverride;
    mutable std::mutex _writableMutex;
    mutable std::string _writablePath;
    mutable bool _writableResolved = false;
};

// Writes data to a temporary file beside fullPath, syncs it, renames it over fullPath and syncs
// the folder. On failure the previous file is untouched, the temporary file is removed, false is
// returned and *error (when given) says why. Prints nothing; callers report in their own words.
bool writeFileAtomically(const std::string& fullPath, const void* data, size_t size,
                         std::string* error = nullptr);

} // namespace engine
