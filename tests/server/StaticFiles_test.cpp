/*
 * Checks how a web root is turned into answers, first by calling StaticFiles directly and then
 * over a socket to a running server. PageFolder builds a throwaway tree on disk holding files to
 * serve, files out of bounds and links between them, and tables of paths or headers are run
 * against it. Expected paths are built from the canonical root, since resolve reports the real
 * location of what it found. The end-to-end tests set webRoot before the server starts and use
 * rawGet where a path or body must pass untouched by a client library.
 */
#include "server/StaticFiles.h"

#include "engine/platform/ScratchDirectory.h"
#include "tests/server/ServerHarness.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// The stream is a temporary, so the file is flushed and closed when the statement ends and the
// next line can already link to it or read its size and time. Binary mode and the string's own
// length keep NUL bytes intact.
void writeText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A page folder beside a folder that must never be served, with links both ways.
class PageFolder {
public:
    // Folders come first because an ofstream does not create missing parents.
    PageFolder() : _scratch("zorvo-static") {
        const fs::path base = _scratch.path();
        fs::create_directories(base / "page/resources");
        fs::create_directories(base / "private");
        writeText(base / "page/index.html", "<!doctype html><title>page</title>");
        writeText(base / "page/zorvo.js", "// js");
        // The length is given because the literal starts with a NUL; without it the string would
        // be empty and the file would have 0 bytes instead of 4.
        writeText(base / "page/zorvo.wasm", std::string("\0asm", 4));
        writeText(base / "page/resources/a.png", "png");
        writeText(base / "page/.hidden", "hidden");
        writeText(base / "private/secret.txt", "SECRET");
        fs::create_symlink(base / "page/zorvo.js", base / "page/link-inside.js");
        fs::create_symlink(base / "private/secret.txt", base / "page/link-outside.txt");
        // Here the link is a folder in the middle of the path, so private-dir/secret.txt ends in a
        // regular file and looking at the last component alone would not reveal the way out.
        fs::create_directory_symlink(base / "private", base / "page/private-dir");
        // A folder whose name starts like the root's, so that a prefix test alone would pass.
        fs::create_directories(base / "page-sibling");
        writeText(base / "page-sibling/x.txt", "sibling");
        fs::create_symlink(base / "page-sibling/x.txt", base / "page/link-sibling.txt");
    }
    std::string root() const { return _scratch.path() + "/page"; }
    std::string base() const { return _scratch.path(); }

private:
    engine::ScratchDirectory _scratch;
};

} // namespace

TEST(StaticFiles, ServesOnlyRegularFilesInsideTheRoot) {
    PageFolder folder;
    server::StaticFiles files(folder.root());
    ASSERT_TRUE(files.isServing());
    // The scratch path may itself run through a symlink, so the root is resolved before it is
    // compared with what resolve returns.
    const std::string root = fs::canonical(folder.root()).string();
    struct Case {
        const char* path;
        // Relative to the root, and named after the real file: link-inside.js is expected to come
        // back as its target, not under the link's own name.
        const char* file; // null: refused
    } cases[] = {
        {"/", "index.html"},
        {"/index.html", "index.html"},
        {"/zorvo.js", "zorvo.js"},
        {"/resources/a.png", "resources/a.png"},
        {"/resources/", nullptr}, // no index there
        {"/link-inside.js", "zorvo.js"},
        {"/link-outside.txt", nullptr},
        {"/link-sibling.txt", nullptr},
        {"/private-dir/secret.txt", nullptr},
        {"/../private/secret.txt", nullptr},
        {"/resources/../zorvo.js", nullptr},
        {"/./zorvo.js", nullptr},
        {"//zorvo.js", nullptr},
        {"/resources//a.png", nullptr},
        {"/.hidden", nullptr},
        {"/resources\\..\\zorvo.js", nullptr},
        {"/missing.js", nullptr},
        {"zorvo.js", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        std::string full;
        const bool found = files.resolve(c.path, full);
        EXPECT_EQ(found, c.file != nullptr) << c.path << " -> " << full;
        // When found is wrong the line above has already reported it, and full is compared only
        // after a success.
        if (c.file && found) {
            EXPECT_EQ(full, root + "/" + c.file) << c.path;
        }
    }
    std::string full;
    // Nine characters of path, the NUL and four of suffix make 14. Without the length the string
    // would stop at the NUL and become the valid path /zorvo.js.
    EXPECT_FALSE(files.resolve(std::string("/zorvo.js\0.png", 14), full)) << "a NUL in the path";
    EXPECT_FALSE(server::StaticFiles(folder.root() + "/zorvo.js").isServing()) << "not a folder";
    EXPECT_FALSE(server::StaticFiles("").isServing());
}

TEST(StaticFiles, ContentTypesTheBrowserNeeds) {
    struct Case {
        const char* path;
        const char* type;
    } cases[] = {
        {"index.html", "text/html; charset=utf-8"},
        {"zorvo.js", "text/javascript; charset=utf-8"},
        {"zorvo.wasm", "application/wasm"},
        {"zorvo.data", "application/octet-stream"},
        {"a.png", "image/png"},
        {"noextension", "application/octet-stream"},
    };
    for (const Case& c : cases) EXPECT_STREQ(server::StaticFiles::mimeType(c.path), c.type);
}

namespace {

// The raw answer to one request line, sent as written (no client library tidies the path).
std::string rawGet(int port, const std::string& target, const std::string& headers = "") {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    // Two seconds without data make recv return -1, so a connection left open ends the read loop
    // instead of hanging the test.
    timeval timeout{2, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    std::string answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        // Connection: close asks the server to hang up after answering, which is how the loop
        // below learns the answer is complete. The last CRLF is the blank line ending the headers,
        // so whatever is passed in headers must bring its own CRLF after each one.
        const std::string request = "GET " + target +
                                    " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" +
                                    headers + "\r\n";
        if (::send(fd, request.data(), request.size(), 0) == static_cast<ssize_t>(request.size())) {
            char buffer[4096];
            // Appending by count keeps NUL bytes of a binary body; the loop ends on 0 (closed) or
            // -1 (error or timeout).
            for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
                answer.append(buffer, n);
        }
    }
    ::close(fd);
    // Empty if connecting or sending failed, which then fails the callers' searches for a status
    // or header.
    return answer;
}

} // namespace

TEST(StaticFiles, TheWebServiceServesThePageBesideItsEndpoints) {
    PageFolder folder;
    server::ServerConfig config = servertest::testConfig();
    config.webRoot = folder.root();
    servertest::RunningServer server(config);
    ASSERT_TRUE(server.started());
    httplib::Client client("127.0.0.1", server.httpPort());
    client.set_connection_timeout(2, 0);
    client.set_read_timeout(2, 0);

    auto page = client.Get("/");
    // The result is empty when the request itself failed, so it must be tested before it is
    // dereferenced.
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(page->body, "<!doctype html><title>page</title>");
    auto wasm = client.Get("/zorvo.wasm");
    ASSERT_TRUE(wasm);
    EXPECT_EQ(wasm->get_header_value("Content-Type"), "application/wasm");
    EXPECT_EQ(wasm->body, std::string("\0asm", 4));
    auto health = client.Get("/health");
    ASSERT_TRUE(health);
    EXPECT_NE(health->body.find("state"), std::string::npos) << "the service's paths still win";
    auto auth = client.Get("/auth");
    ASSERT_TRUE(auth);
    EXPECT_NE(auth->body.find("token"), std::string::npos);

    // The encoded forms matter because decoding happens after the request line is read: %2e%2e
    // becomes .. and /%2Fetc%2Fpasswd becomes //etc/passwd. The third target climbs from resources
    // to the page folder and then to its parent.
    for (const char* target : {"/../private/secret.txt", "/%2e%2e/private/secret.txt",
                               "/resources/%2E%2E/%2E%2E/private/secret.txt", "/link-outside.txt",
                               "/private-dir/secret.txt", "/%2Fetc%2Fpasswd", "//etc/passwd"}) {
        // The status is matched with its surrounding spaces, as in the status line. The two
        // searches after it look for the contents of the private file and for the usual start of a
        // passwd file.
        const std::string answer = rawGet(server.httpPort(), target);
        EXPECT_NE(answer.find(" 404 "), std::string::npos) << target << ": " << answer;
        EXPECT_EQ(answer.find("SECRET"), std::string::npos) << target;
        EXPECT_EQ(answer.find("root:"), std::string::npos) << target;
    }
}

TEST(StaticFiles, AWebRootThatIsNoFolderStopsTheStart) {
    server::ServerConfig config = servertest::testConfig();
    config.webRoot = "/nonexistent/zorvo-page";
    // The server is built directly here because the test needs the result and the error text of a
    // start that fails.
    server::Server server(config);
    std::string error;
    EXPECT_EQ(server.start(&error), server::Server::Start::BadResource);
    EXPECT_NE(error.find("web root"), std::string::npos) << error;
}

// Names match whole and without regard to case, so GZIP counts and gzipped does not. A weight of 0
// is a refusal, and an explicit gzip entry outranks the wildcard: "*, gzip;q=0" is false although
// * alone is true.
TEST(StaticFiles, WhichAcceptEncodingTakesGzip) {
    struct Case {
        const char* header;
        bool gzip;
    } cases[] = {
        {"gzip, deflate, br", true}, {"GZIP", true},      {"x-gzip", true}, {" gzip ; q=0.8", true},
        {"br, *;q=0.5", true},       {"*", true},         {"", false},      {"identity", false},
        {"deflate, br", false},      {"gzip;q=0", false}, {"*;q=0", false}, {"*, gzip;q=0", false},
        {"gzipped", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(server::StaticFiles::acceptsGzip(c.header), c.gzip) << '"' << c.header << '"';
}

TEST(StaticFiles, ACompressedCopyIsAnsweredOnlyWhenTakenInsideAndNoOlder) {
    PageFolder folder;
    const fs::path page = folder.root();
    // These copies are written after PageFolder has made the originals, so their times are not
    // earlier and they qualify without any adjustment.
    writeText(page / "zorvo.wasm.gz", "GZWASM");
    writeText(page / "index.html.gz", "GZINDEX");
    writeText(page / "zorvo.js.gz", "GZJS");
    // A copy older than its file was left by an earlier build and must not be answered.
    fs::last_write_time(page / "zorvo.js.gz",
                        fs::last_write_time(page / "zorvo.js") - std::chrono::seconds(10));
    // A copy that is a link out of the folder is refused like any other such link.
    writeText(fs::path(folder.base()) / "private/a.png.gz", "SECRET");
    // The link's target was written just now, so age cannot be the reason for passing it over. The
    // request itself still succeeds, with the plain a.png.
    fs::create_symlink(fs::path(folder.base()) / "private/a.png.gz", page / "resources/a.png.gz");
    server::StaticFiles files(folder.root());
    const std::string root = fs::canonical(page).string();
    struct Case {
        const char* path;
        bool takesGzip;
        // The file whose bytes go out, relative to the root; an unusable copy falls back to the
        // plain file and is not an error.
        const char* sent;
        bool gzipped;
    } cases[] = {
        {"/zorvo.wasm", true, "zorvo.wasm.gz", true},
        {"/zorvo.wasm", false, "zorvo.wasm", false},
        {"/", true, "index.html.gz", true},
        {"/zorvo.js", true, "zorvo.js", false},
        {"/resources/a.png", true, "resources/a.png", false},
    };
    for (const Case& c : cases) {
        server::StaticFiles::Answer answer;
        ASSERT_TRUE(files.resolve(c.path, c.takesGzip, answer)) << c.path;
        EXPECT_EQ(answer.path, root + "/" + c.sent) << c.path;
        EXPECT_EQ(answer.gzipped, c.gzipped) << c.path;
        EXPECT_EQ(answer.file.substr(0, root.size()), root) << c.path;
        EXPECT_EQ(answer.decodedSize, fs::file_size(answer.file)) << c.path;
    }
    server::StaticFiles::Answer answer;
    // Accepting gzip does not loosen the path rules: a missing file and a climb out of the root
    // are refused as before.
    EXPECT_FALSE(files.resolve("/missing.js", true, answer));
    EXPECT_FALSE(files.resolve("/../private/a.png", true, answer));
}

TEST(StaticFiles, TheServiceAnswersTheCompressedCopyToABrowserThatTakesIt) {
    PageFolder folder;
    writeText(fs::path(folder.root()) / "zorvo.wasm.gz", "GZWASM");
    server::ServerConfig config = servertest::testConfig();
    config.webRoot = folder.root();
    servertest::RunningServer server(config);
    ASSERT_TRUE(server.started());
    const std::string zipped =
        rawGet(server.httpPort(), "/zorvo.wasm", "Accept-Encoding: gzip, deflate, br\r\n");
    EXPECT_NE(zipped.find("Content-Encoding: gzip\r\n"), std::string::npos) << zipped;
    // The type stays that of the uncompressed file; the .gz suffix must not change it.
    EXPECT_NE(zipped.find("Content-Type: application/wasm\r\n"), std::string::npos) << zipped;
    // The plain file has 4 bytes and the copy 6, so 4 shows that the header gives the size after
    // decompression.
    EXPECT_NE(zipped.find("X-Decoded-Length: 4\r\n"), std::string::npos) << zipped;
    // Tells caches to keep the compressed and plain answers apart, as both share one URL.
    EXPECT_NE(zipped.find("Vary: Accept-Encoding\r\n"), std::string::npos) << zipped;
    EXPECT_EQ(zipped.substr(zipped.size() - 6), "GZWASM");
    // No Accept-Encoding header is sent this time, so the plain bytes must come back even though
    // the copy exists.
    const std::string plain = rawGet(server.httpPort(), "/zorvo.wasm");
    EXPECT_EQ(plain.find("Content-Encoding"), std::string::npos) << plain;
    EXPECT_EQ(plain.substr(plain.size() - 4), std::string("\0asm", 4));
}
