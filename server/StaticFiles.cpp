/*
 * Maps request paths to files under one root folder and picks a gzip copy where that fits. A path
 * first passes a purely textual check, then realpath() follows its links, and the result is
 * compared with the resolved root. The gzip-aware resolve() goes through the plain one for the
 * file and again for its copy. An empty _root, left by a constructor that found no folder, makes
 * every resolve() fail.
 */
#include "server/StaticFiles.h"

#include <sys/stat.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace server {

namespace {

// The real path of an existing file or folder, every link followed; "" when there is none.
std::string realPath(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return {};
    std::string out(resolved);
    std::free(resolved);
    return out;
}

bool isDirectory(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool isRegularFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Size and modification time of a file (false when it cannot be read).
bool fileStat(const std::string& path, uint64_t& size, timespec& modified) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return false;
    size = static_cast<uint64_t>(info.st_size);
    modified = info.st_mtim;
    return true;
}

// Equal times count as not older, so a copy stamped the same as its file to the nanosecond is
// still used.
bool notOlder(const timespec& a, const timespec& b) {
    return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec >= b.tv_nsec);
}

std::string trimmedLower(const std::string& text) {
    size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) return {};
    size_t end = text.find_last_not_of(" \t");
    std::string out = text.substr(begin, end - begin + 1);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool endsWith(const std::string& text, const char* suffix) {
    const size_t n = std::strlen(suffix);
    // The size test comes first, because the subtraction would wrap around for a text shorter than
    // the suffix.
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

// Checks every segment of the path after its leading '/'; a trailing '/' names the index.
bool acceptablePath(const std::string& path, std::string& relative) {
    if (path.empty() || path[0] != '/') return false;
    if (path.find('\0') != std::string::npos || path.find('\\') != std::string::npos) return false;
    relative = path.substr(1);
    // The index name is added before the segments are checked; otherwise a trailing '/' would
    // leave an empty last segment and the path would be refused.
    if (relative.empty() || relative.back() == '/') relative += "index.html";
    size_t start = 0;
    // For "js/app.js" the segments are "js" and "app.js"; start then becomes 10, past the size of
    // 9, and the loop ends.
    while (start <= relative.size()) {
        size_t end = relative.find('/', start);
        if (end == std::string::npos) end = relative.size();
        const std::string segment = relative.substr(start, end - start);
        // Empty ("a//b"), "." and ".." segments and hidden files are never part of the page.
        if (segment.empty() || segment[0] == '.') return false;
        start = end + 1;
    }
    return true;
}

} // namespace

StaticFiles::StaticFiles(const std::string& root) {
    if (root.empty()) return;
    const std::string resolved = realPath(root);
    if (!resolved.empty() && isDirectory(resolved)) _root = resolved;
}

bool StaticFiles::resolve(const std::string& requestPath, std::string& fullPath) const {
    if (_root.empty()) return false;
    std::string relative;
    if (!acceptablePath(requestPath, relative)) return false;
    const std::string resolved = realPath(_root + "/" + relative);
    // Links are followed first: one inside the folder that points out of it is refused here.
    if (resolved.empty() || resolved.compare(0, _root.size(), _root) != 0) return false;
    // A shared prefix is not enough: with root /srv/page, the path /srv/page2/a passes the
    // comparison above but has '2' where the separator must stand. Root "/" is exempt because its
    // own slash is already that separator.
    if (_root != "/" && (resolved.size() <= _root.size() || resolved[_root.size()] != '/'))
        return false;
    if (!isRegularFile(resolved)) return false;
    fullPath = resolved;
    return true;
}

bool StaticFiles::resolve(const std::string& requestPath, bool acceptsGzip, Answer& answer) const {
    std::string full;
    if (!resolve(requestPath, full)) return false;
    uint64_t size = 0;
    timespec modified{};
    if (!fileStat(full, size, modified)) return false;
    // The plain file is the default answer. It is written only after the checks above, so a false
    // return leaves the caller's answer untouched, and decodedSize keeps this size even when the
    // copy is sent.
    answer = Answer{full, full, false, size};
    // The copy is looked up by the same rules as any request, so it too must lie inside.
    std::string named = requestPath;
    // A folder path needs its index named before the suffix goes on: "/" becomes "/index.html.gz",
    // whereas "/.gz" would be refused as a hidden file.
    if (named.empty() || named.back() == '/') named += "index.html";
    std::string copy;
    uint64_t copySize = 0;
    timespec copyModified{};
    if (acceptsGzip && resolve(named + ".gz", copy) && fileStat(copy, copySize, copyModified) &&
        notOlder(copyModified, modified)) {
        answer.path = copy;
        answer.gzipped = true;
    }
    return true;
}

bool StaticFiles::acceptsGzip(const std::string& acceptEncoding) {
    bool named = false, wildcard = false;
    size_t start = 0;
    while (start <= acceptEncoding.size()) {
        size_t end = acceptEncoding.find(',', start);
        if (end == std::string::npos) end = acceptEncoding.size();
        const std::string item = acceptEncoding.substr(start, end - start);
        start = end + 1;
        const size_t semicolon = item.find(';');
        const std::string coding = trimmedLower(item.substr(0, semicolon));
        // An item without a q parameter counts as 1, while a q value that is not a number reads as
        // 0 and so refuses the coding.
        double quality = 1.0;
        if (semicolon != std::string::npos) {
            const std::string parameter = trimmedLower(item.substr(semicolon + 1));
            if (parameter.rfind("q=", 0) == 0)
                quality = std::strtod(parameter.c_str() + 2, nullptr);
        }
        if (coding == "gzip" || coding == "x-gzip") {
            // A refusal by name ends the search, so "gzip;q=0, *" is false whatever the wildcard
            // says, while "*;q=0, gzip" is true.
            if (quality <= 0) return false;
            named = true;
        } else if (coding == "*") {
            wildcard = quality > 0;
        }
    }
    return named || wildcard;
}

const char* StaticFiles::mimeType(const std::string& path) {
    static const struct {
        const char* extension;
        const char* type;
    } TYPES[] = {
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".wasm", "application/wasm"},
        {".data", "application/octet-stream"},
        {".json", "application/json"},
        {".css", "text/css; charset=utf-8"},
        {".png", "image/png"},
        {".ico", "image/x-icon"},
        {".svg", "image/svg+xml"},
        {".mp4", "video/mp4"},
        {".ogg", "audio/ogg"},
        {".ttf", "font/ttf"},
        {".txt", "text/plain; charset=utf-8"},
    };
    // A name ending in ".gz" matches no entry, so the type of a compressed answer has to be asked
    // for with the plain file's path.
    for (const auto& t : TYPES)
        if (endsWith(path, t.extension)) return t.type;
    return "application/octet-stream";
}

} // namespace server
