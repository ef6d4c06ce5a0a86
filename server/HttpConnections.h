#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Stream;
}

namespace server {

// The web service's connections, on a listening socket of its own. One thread accepts and
// watches every connection until the whole head of a request has arrived; only then does one
// of a few workers answer it. A connection that says nothing, or a request sent a byte at a
// time, costs a place in the watch list and never a worker, so the workers stay free for
// requests that are ready (an orchestrator's /health among them). The limits hold whatever the
// clients do:
// - at most `connections` open at once; a newcomer closes the connection that has waited
//   longest, so that a fresh request always gets in;
// - at most `perAddress` open from one IPv4 address; more are closed at once;
// - a request's head must be in within `requestTimeoutMs` of its first byte (of the accept, for
//   a new connection), with no gap longer than `readTimeoutMs` between bytes; its answer must be
//   written within `requestTimeoutMs` of the head, with no wait for room longer than
//   `readTimeoutMs`;
// - a kept-alive connection waits at most `idleTimeoutMs` for its next request and carries at
//   most `keepAliveRequests`, so no connection outlives
//   keepAliveRequests x (idleTimeoutMs + 2 x requestTimeoutMs).
// Requests carry no body: the handler sees the head and nothing more.
class HttpConnections {
public:
    struct Limits {
        int threads = 8;
        int connections = 256;
        int perAddress = 8;
        int readTimeoutMs = 2000;
        int requestTimeoutMs = 5000;
        int idleTimeoutMs = 5000;
        int keepAliveRequests = 10;
    };
    // Answers the one request the stream holds (its head; writes go to the client). `last`
    // says the connection closes after this answer, which the answer should tell the client.
    // Returns whether the connection may carry another request.
    using Handler = std::function<bool(httplib::Stream& request, bool last)>;
    // Takes over a connection whose request is a protocol upgrade (WebSocket) on its path: the
    // socket and every byte read from it so far. Returns whether it took the socket (else it
    // is closed).
    using Upgrade = std::function<bool(int socket, std::string bytes)>;

    HttpConnections(Limits limits, Handler handler);
    ~HttpConnections();
    HttpConnections(const HttpConnections&) = delete;
    HttpConnections& operator=(const HttpConnections&) = delete;

    // Binds (port 0: any free port), listens and starts the threads; false with a message when
    // the port cannot be had.
    bool listen(const std::string& address, int port, std::string* error);
    // Before listen(): upgrade requests (GET with "Upgrade: websocket") to `path` leave this
    // service, once their head is in, for `upgrade`. They count against the limits until then.
    void setUpgrade(std::string path, Upgrade upgrade);
    int port() const { return _port; }

    // The service is going away: idle kept-alive connections are closed and every answer from
    // now on closes its connection. Requests are still taken and answered.
    void windDown();
    // Stops accepting, closes every connection (cutting answers being written) and joins the
    // threads. Takes no longer than the workers' current answers take to fail.
    void stop();

private:
    struct Connection;
    using Owned = std::unique_ptr<Connection>;

    void watch();
    void work();
    void acceptWaiting(int64_t now);
    void readFrom(Owned& connection, int64_t now, std::vector<Owned>& ready);
    void takeReturned(int64_t now, std::vector<Owned>& ready);
    void handOver(std::vector<Owned>& ready);
    void close(Owned connection);
    void closeLocked(Owned connection);
    void wake();

    const Limits _limits;
    const Handler _handler;
    std::string _upgradePath;
    Upgrade _upgrade;
    int _listener = -1;
    int _wakeFd = -1;
    int _port = 0;
    int64_t _acceptPausedUntilMs = 0;

    // The watcher's own: connections waiting for a head or for their next request.
    std::vector<Owned> _waiting;

    std::mutex _mutex;
    std::condition_variable _workReady;
    std::deque<Owned> _ready;                      // heads in, waiting for a worker
    std::vector<std::pair<Owned, bool>> _returned; // answered; whether to keep it
    std::set<int> _busy;                           // sockets a worker is answering on
    std::map<uint32_t, int> _perAddress;           // open connections of each address
    int _open = 0;
    bool _windingDown = false;
    bool _stopping = false;
    bool _watcherGone = false;

    std::thread _watcher;
    std::vector<std::thread> _workers;
};

} // namespace server
