/*
 * Finds, reads and replaces files, and works out where player data goes. Relative names are
 * resolved by fullPathForFilename, on which the existence test, the readers and the cached
 * resolvedPathFor all rest; the string and byte writers both end in writeFileAtomically. Changing
 * the search paths empties the cache under _resolvedMutex. The writable directory is worked out on
 * first use under _writableMutex, and again after setWritablePath.
 */
#include "engine/platform/FileUtils.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace engine {

namespace {

// An empty string stays empty, so an empty search path leaves names relative to the current
// directory instead of turning them into paths under "/".
std::string withTrailingSlash(std::string dir) {
    if (!dir.empty() && dir.back() != '/') dir.push_back('/');
    return dir;
}

// "/home/user//" gives "/home/user", while "/" gives an empty string, which is how isUsableHome
// recognises the root.
std::string withoutTrailingSlashes(std::string dir) {
    while (!dir.empty() && dir.back() == '/') dir.pop_back();
    return dir;
}

// stat follows symbolic links, so a link to a regular file counts as one.
bool isRegularFile(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// A home directory we may create folders under: absolute and not the root itself, so an unset
// or odd environment never makes us scatter folders at "/" or in the current directory.
bool isUsableHome(const char* home) {
    if (home == nullptr || home[0] != '/') return false;
    return !withoutTrailingSlashes(home).empty();
}

// "data/a.txt" gives "data", "/a.txt" gives "/", and a bare "a.txt" gives ".", so the result can
// always be opened as a folder name.
std::string parentDirectory(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// write may take fewer bytes than offered: if 60 of 100 go through, the cursor moves on by 60 and
// the loop offers the remaining 40. An interrupted call is simply repeated, and size 0 succeeds
// without writing.
bool writeAll(int fd, const void* data, size_t size) {
    const char* cursor = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd, cursor, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        cursor += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

bool readAll(const std::string& path, std::string& out) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    out.clear();
    char buffer[64 * 1024];
    bool ok = true;
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        if (got == 0) break;
        out.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    // A read that breaks off halfway must not pass for a shorter file, so the part already
    // gathered is dropped.
    if (!ok) out.clear();
    return ok;
}

void setError(std::string* error, const std::string& what, const std::string& path, int code) {
    if (error != nullptr) *error = what + " " + path + ": " + std::strerror(code);
}

} // namespace

bool writeFileAtomically(const std::string& fullPath, const void* data, size_t size,
                         std::string* error) {
    if (fullPath.empty() || fullPath.back() == '/') {
        if (error != nullptr) *error = "cannot write to an empty file name";
        return false;
    }
    if (data == nullptr && size > 0) {
        if (error != nullptr) *error = "no data to write to " + fullPath;
        return false;
    }

    // The temporary file sits beside the target so the final rename stays within one file
    // system and is atomic. Its name is unique per process and call, so concurrent writers never
    // share one; O_EXCL makes sure we never reuse somebody else's file.
    static std::atomic<unsigned> counter{0};
    std::string tempPath;
    int fd = -1;
    // Only a name that is already taken leads to another try, with the next counter value; any
    // other error, such as a missing folder, would just repeat and ends the loop at once.
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        tempPath = fullPath + ".tmp-" + std::to_string(::getpid()) + "-" +
                   std::to_string(counter.fetch_add(1));
        fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        setError(error, "cannot create a temporary file for", fullPath, errno);
        return false;
    }

    // The data has to reach the disk before the rename; otherwise a crash could leave the final
    // name on a file whose content was never stored.
    if (!writeAll(fd, data, size) || ::fsync(fd) != 0) {
        // Saved first, because close and unlink may overwrite errno before the message is built.
        const int code = errno;
        ::close(fd);
        ::unlink(tempPath.c_str());
        setError(error, "cannot write", tempPath, code);
        return false;
    }
    // Some file systems report a failed write only on close, so this is checked while the old file
    // is still in place.
    if (::close(fd) != 0) {
        const int code = errno;
        ::unlink(tempPath.c_str());
        setError(error, "cannot write", tempPath, code);
        return false;
    }
    if (::rename(tempPath.c_str(), fullPath.c_str()) != 0) {
        const int code = errno;
        ::unlink(tempPath.c_str());
        setError(error, "cannot replace", fullPath, code);
        return false;
    }

    // Without syncing the folder a power cut could forget the rename even though the data is on
    // disk. File systems that cannot sync a directory say EINVAL; that is no failure of ours.
    const int dirFd = ::open(parentDirectory(fullPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        const bool synced = ::fsync(dirFd) == 0 || errno == EINVAL;
        const int code = errno;
        ::close(dirFd);
        if (!synced) {
            setError(error, "cannot sync the folder of", fullPath, code);
            return false;
        }
    }
    return true;
}

FileUtils& FileUtils::shared() {
    static FileUtils instance;
    return instance;
}

void FileUtils::addSearchPath(const std::string& dir, bool front) {
    // A path already listed moves to where it was asked for rather than being tried twice.
    std::string path = withTrailingSlash(dir);
    {
        std::unique_lock<std::shared_mutex> lock(_resolvedMutex);
        _resolved.clear();
    }
    // The comparison uses the form with the slash, so "res" and "res/" are the same entry.
    std::erase(_searchPaths, path);
    if (front) {
        _searchPaths.insert(_searchPaths.begin(), std::move(path));
    } else {
        _searchPaths.push_back(std::move(path));
    }
}

void FileUtils::setSearchPaths(std::vector<std::string> dirs) {
    _searchPaths.clear();
    {
        std::unique_lock<std::shared_mutex> lock(_resolvedMutex);
        _resolved.clear();
    }
    // Each entry goes to the back and a repeated one moves there, so {"a", "b", "a"} ends up as
    // "b/", "a/".
    for (const auto& dir : dirs) addSearchPath(dir);
}

const std::vector<std::string>& FileUtils::getSearchPaths() const {
    return _searchPaths;
}

std::string FileUtils::fullPathForFilename(const std::string& name) const {
    if (name.empty()) return "";
    // An absolute name bypasses the search paths: it either exists as given or is not found.
    if (name.front() == '/') return isRegularFile(name) ? name : "";
    for (const auto& dir : _searchPaths) {
        std::string candidate = dir + name;
        if (isRegularFile(candidate)) return candidate;
    }
    return "";
}

const std::string& FileUtils::resolvedPathFor(const std::string& name) const {
    static const std::string none;
    {
        std::shared_lock<std::shared_mutex> lock(_resolvedMutex);
        auto it = _resolved.find(name);
        if (it != _resolved.end()) return it->second;
    }
    std::string full = fullPathForFilename(name);
    // A miss is not stored, so a file that appears later is found without a change of paths. The
    // static empty string gives the returned reference something lasting to point to.
    if (full.empty()) return none;
    // Entries stay where they are until the search paths change, so the reference outlives
    // the lock.
    std::unique_lock<std::shared_mutex> lock(_resolvedMutex);
    // The lock was released during the lookup, so another thread may have added the same name by
    // now; emplace then keeps that entry and returns it.
    return _resolved.emplace(name, std::move(full)).first->second;
}

bool FileUtils::isFileExist(const std::string& nameOrPath) const {
    return !fullPathForFilename(nameOrPath).empty();
}

std::string FileUtils::getStringFromFile(const std::string& nameOrPath) const {
    std::string content;
    const std::string path = fullPathForFilename(nameOrPath);
    // An empty result can mean a missing, unreadable or truly empty file; isFileExist tells the
    // first case from the others.
    if (path.empty() || !readAll(path, content)) return "";
    return content;
}

std::vector<uint8_t> FileUtils::getDataFromFile(const std::string& nameOrPath) const {
    const std::string content = getStringFromFile(nameOrPath);
    return std::vector<uint8_t>(content.begin(), content.end());
}

// The first usable source wins, in the order override, XDG_DATA_HOME, HOME, account database. The
// override is taken as it is, so "/tmp/save" gives "/tmp/save/", while an XDG_DATA_HOME of "/data"
// gives "/data/zorvo/".
std::string FileUtils::resolveWritableDirectory(const char* xdgDataHome, const char* home,
                                                const std::string& overrideDir) {
    if (!overrideDir.empty()) return withTrailingSlash(overrideDir);
    // A relative XDG_DATA_HOME is invalid and must be ignored.
    if (xdgDataHome != nullptr && xdgDataHome[0] == '/') {
        return withoutTrailingSlashes(xdgDataHome) + "/zorvo/";
    }
    if (isUsableHome(home)) return withoutTrailingSlashes(home) + "/.local/share/zorvo/";
    // HOME is missing or unusable (daemons, sanitised environments): ask the account database.
    struct passwd entry {};
    struct passwd* found = nullptr;
    char buffer[4096];
    // getpwuid_r also returns 0 when the user has no entry, and only the null result shows that.
    // The strings it finds live in the local buffer, so the path is built as a new string before
    // returning.
    if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr &&
        isUsableHome(found->pw_dir)) {
        return withoutTrailingSlashes(found->pw_dir) + "/.local/share/zorvo/";
    }
    return "";
}

std::string FileUtils::getWritablePath() const {
    std::lock_guard<std::mutex> lock(_writableMutex);
    if (!_writableResolved) {
        // The environment is read once; later changes to it have no effect until setWritablePath
        // clears the flag. The warning below is likewise printed once per resolution.
        _writablePath = resolveWritableDirectory(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"),
                                                 _writableOverride);
        _writableResolved = true;
        if (_writablePath.empty()) {
            std::fprintf(stderr, "files: no home directory found; player data will not be saved "
                                 "(use --data-dir DIR)\n");
        }
    }
    // Runs on every call, so a folder deleted while the program runs is created again. If that
    // fails the path is still returned, and the caller's writes report the error.
    if (!_writablePath.empty() && !createDirectories(_writablePath)) {
        std::fprintf(stderr, "files: cannot create the data directory %s\n", _writablePath.c_str());
    }
    return _writablePath;
}

void FileUtils::setWritablePath(const std::string& dir) {
    std::lock_guard<std::mutex> lock(_writableMutex);
    _writableOverride = dir;
    // Nothing is created here; the next getWritablePath call derives the directory and makes it.
    _writableResolved = false;
}

bool FileUtils::writeStringToFile(const std::string& data, const std::string& fullPath) const {
    std::string error;
    if (writeFileAtomically(fullPath, data.data(), data.size(), &error)) return true;
    std::fprintf(stderr, "files: %s\n", error.c_str());
    return false;
}

bool FileUtils::writeDataToFile(const std::vector<uint8_t>& data,
                                const std::string& fullPath) const {
    std::string error;
    if (writeFileAtomically(fullPath, data.data(), data.size(), &error)) return true;
    std::fprintf(stderr, "files: %s\n", error.c_str());
    return false;
}

bool FileUtils::removeFile(const std::string& fullPath) const {
    return !fullPath.empty() && ::unlink(fullPath.c_str()) == 0;
}

bool FileUtils::createDirectories(const std::string& dir) const {
    if (dir.empty()) return false;
    std::error_code ignored;
    // The error code overload keeps this from throwing on file system errors. Its result can be
    // ignored because the check below decides: a folder that already existed counts as success, a
    // regular file of that name does not.
    std::filesystem::create_directories(dir, ignored);
    return std::filesystem::is_directory(dir, ignored);
}

} // namespace engine
