#include "server/StaticFiles.h"

#include <sys/stat.h>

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

bool endsWith(const std::string& text, const char* suffix) {
    const size_t n = std::strlen(suffix);
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

// Checks every segment of the path after its leading '/'; a trailing '/' names the index.
bool acceptablePath(const std::string& path, std::string& relative) {
    if (path.empty() || path[0] != '/') return false;
    if (path.find('\0') != std::string::npos || path.find('\\') != std::string::npos) return false;
    relative = path.substr(1);
    if (relative.empty() || relative.back() == '/') relative += "index.html";
    size_t start = 0;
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
    if (_root != "/" && (resolved.size() <= _root.size() || resolved[_root.size()] != '/'))
        return false;
    if (!isRegularFile(resolved)) return false;
    fullPath = resolved;
    return true;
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
    for (const auto& t : TYPES)
        if (endsWith(path, t.extension)) return t.type;
    return "application/octet-stream";
}

} // namespace server
