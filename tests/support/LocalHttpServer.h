#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace testsupport {

// A tiny HTTP/1.1 server on 127.0.0.1 and an ephemeral port, for client tests. Each connection
// carries one request and is answered with "Connection: close". Handlers run on the server's
// threads; what they capture must be safe to touch from there.
class LocalHttpServer {
public:
    struct Request {
        std::string method;
        std::string path;  // without the query
        std::string query; // after '?', or empty
        std::vector<std::pair<std::string, std::string>> headers;
        // True when a header of this name (case-insensitive) arrived; value receives it.
        bool header(const std::string& name, std::string* value = nullptr) const;
    };
    struct Response {
        int status = 200;
        std::string body;
        std::string contentType = "text/plain";
        std::vector<std::pair<std::string, std::string>> headers;
        // Keep the answer back until releaseHeld() or stop(), however long that takes: a client
        // that gets nothing must give up on its own (time-out and cancel tests).
        bool held = false;
    };
    using Handler = std::function<Response(const Request&)>;

    LocalHttpServer() = default;
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    // Exact path match; unknown paths get 404 "not found". Set routes before start().
    void route(const std::string& path, Handler handler);
    bool start();
    void stop();

    int port() const { return _port; }
    std::string baseUrl() const; // "http://127.0.0.1:PORT"
    std::vector<Request> requests() const;

    // Until `count` answers are being held (their requests have arrived), or timeoutMs has
    // passed; true when they are.
    bool waitForHeld(size_t count, int timeoutMs);
    // Sends the answers held so far, and those of later requests at once.
    void releaseHeld();

    // A port on 127.0.0.1 that refuses connections, reserved for the rest of the test process
    // (see ReservedPort.h).
    static int closedPort();

private:
    void acceptLoop();
    void serve(int fd);
    // Blocks a held answer; true when stop() came first.
    bool holdUntilReleased();

    std::map<std::string, Handler> _routes;
    int _listenFd = -1;
    int _port = 0;
    std::atomic<bool> _stopping{false};
    bool _released = false;
    size_t _holding = 0;
    std::thread _acceptThread;
    mutable std::mutex _mutex;
    // Signalled by stop(), releaseHeld() and every answer that starts being held.
    std::condition_variable _changed;
    std::vector<std::thread> _connections;
    std::vector<Request> _requests;
};

} // namespace testsupport
