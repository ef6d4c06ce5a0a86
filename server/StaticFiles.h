#pragma once

#include <cstdint>
#include <string>

namespace server {

// The files of one folder served over HTTP (the browser page: index.html, zorvo.js, .wasm,
// .data). The request path is outside input choosing a file, so only files inside the folder
// are ever read: a path with a ".." or "." segment, an empty segment, a backslash, a NUL or a
// segment starting with '.' (hidden files) is refused before the file system is asked, and
// what is left must resolve, after every symbolic link, to a regular file under the folder.
class StaticFiles {
public:
    // `root` empty, or not a folder: nothing is served (isServing() is false).
    explicit StaticFiles(const std::string& root);

    bool isServing() const { return !_root.empty(); }
    // The resolved folder ("" when not serving).
    const std::string& root() const { return _root; }

    // The file a decoded request path ("/", "/zorvo.js", "/resources/a.png") names, resolved
    // and inside the folder; "/" and a path ending in "/" name index.html there. False when
    // the path is refused or names no regular file inside.
    bool resolve(const std::string& requestPath, std::string& fullPath) const;

    // What to answer a request with: the file named, or the gzip-compressed copy beside it
    // ("zorvo.wasm.gz", made by the page's build) when the browser takes gzip and the copy is
    // no older than the file, so that a file rebuilt without its copy is never answered stale.
    struct Answer {
        std::string file;         // the file named, resolved (its type is the answer's type)
        std::string path;         // the file to send: `file` or its compressed copy
        bool gzipped = false;     // send it with Content-Encoding: gzip
        uint64_t decodedSize = 0; // the size of `file`, as the page counts it
    };
    bool resolve(const std::string& requestPath, bool acceptsGzip, Answer& answer) const;

    // Whether an Accept-Encoding header value takes gzip ("gzip", "x-gzip" or "*", with a
    // quality above zero and gzip not refused by name).
    static bool acceptsGzip(const std::string& acceptEncoding);

    // The Content-Type of a file by its extension (application/octet-stream when unknown).
    static const char* mimeType(const std::string& path);

private:
    std::string _root;
};

} // namespace server
