#pragma once

// Hostile HTTP clients for the web service's tests: connections that hold a place and say
// nothing, and connections that send a request one byte at a time. Each comes from a loopback
// address of its own (all of 127/8 is this machine), so that a limit per address does not turn
// them away unless a test means it to. Every wait is bounded.

#include "tests/server/ServerHarness.h"

#include <httplib.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <thread>
#include <vector>

namespace servertest {

// One TCP connection to 127.0.0.1:port, made from the given local address.
class TcpConnection {
public:
    TcpConnection(const std::string& localAddress, int port) {
        _fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (_fd < 0) return;
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, localAddress.c_str(), &local.sin_addr);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        timeval limit{2, 0};
        ::setsockopt(_fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        _connected = ::bind(_fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
                     ::connect(_fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    }
    ~TcpConnection() {
        if (_fd >= 0) ::close(_fd);
    }
    TcpConnection(const TcpConnection&) = delete;
    TcpConnection& operator=(const TcpConnection&) = delete;

    bool connected() const { return _connected; }
    // The client's side says it has sent everything.
    void closeSending() { ::shutdown(_fd, SHUT_WR); }
    bool send(const std::string& bytes) {
        return _connected && ::send(_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
                                 static_cast<ssize_t>(bytes.size());
    }
    // Whether the server has ended the connection: a read sees its end or a reset. Waits up to
    // the time for that (0: only looks).
    bool closedByServer(int timeoutMs = 0) {
        if (!_connected) return true;
        if (_closed) return true;
        const int64_t end = nowMs() + timeoutMs;
        for (;;) {
            pollfd p{_fd, POLLIN, 0};
            const int left = static_cast<int>(std::max<int64_t>(0, end - nowMs()));
            if (::poll(&p, 1, left) > 0) {
                char buffer[4096];
                const ssize_t n = ::recv(_fd, buffer, sizeof buffer, MSG_DONTWAIT);
                if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
                    _closed = true;
                    return true;
                }
                answered += n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
            }
            if (nowMs() >= end) return false;
        }
    }

    // Reads until `answers` answers are in, or the server closes, or the time is up; whether
    // that many came.
    bool waitForAnswers(int answers, int timeoutMs = 5000) {
        const int64_t end = nowMs() + timeoutMs;
        while (answerCount() < answers && !_closed && nowMs() < end) closedByServer(20);
        return answerCount() >= answers;
    }
    int answerCount() const {
        int n = 0;
        for (size_t at = answered.find("HTTP/1.1 "); at != std::string::npos;
             at = answered.find("HTTP/1.1 ", at + 1))
            ++n;
        return n;
    }

    std::string answered; // what the server sent, as far as it was read

private:
    int _fd = -1;
    bool _connected = false;
    bool _closed = false;
};

// `idle` connections that send nothing and `slow` ones that send a request for /names one
// byte every `slowByteMs`, until the object goes.
class HttpAttack {
public:
    HttpAttack(int port, int idle, int slow, int slowByteMs) {
        // The slow ones first: a server that serves in order of arrival meets them first.
        for (int i = 0; i < slow; ++i)
            _slow.push_back(
                std::make_unique<TcpConnection>("127.2.0." + std::to_string(i + 1), port));
        for (int i = 0; i < idle; ++i)
            _idle.push_back(std::make_unique<TcpConnection>(
                "127.1." + std::to_string(i / 200) + "." + std::to_string(i % 200 + 1), port));
        _thread = std::thread([this, slowByteMs] {
            const std::string request =
                "GET /names HTTP/1.1\r\nHost: zorvo\r\nX-Slow: " + std::string(4096, 'a') +
                "\r\n\r\n";
            size_t at = 0;
            // Bounded: a test that forgets to end it still ends within a minute.
            const int64_t end = nowMs() + 60000;
            while (!_stop.load() && nowMs() < end && at < request.size()) {
                for (auto& c : _slow) c->send(request.substr(at, 1));
                ++at;
                const int64_t next = nowMs() + slowByteMs;
                while (!_stop.load() && nowMs() < next)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    ~HttpAttack() {
        _stop.store(true);
        if (_thread.joinable()) _thread.join();
    }
    HttpAttack(const HttpAttack&) = delete;
    HttpAttack& operator=(const HttpAttack&) = delete;

    int connected() const {
        int n = 0;
        for (const auto& c : _idle) n += c->connected() ? 1 : 0;
        for (const auto& c : _slow) n += c->connected() ? 1 : 0;
        return n;
    }
    // Connections the server has not ended, looking without waiting.
    int idleOpen() { return openOf(_idle); }
    int slowOpen() { return openOf(_slow); }

private:
    static int openOf(std::vector<std::unique_ptr<TcpConnection>>& connections) {
        int n = 0;
        for (auto& c : connections) n += c->closedByServer() ? 0 : 1;
        return n;
    }

    std::vector<std::unique_ptr<TcpConnection>> _idle;
    std::vector<std::unique_ptr<TcpConnection>> _slow;
    std::atomic<bool> _stop{false};
    std::thread _thread;
};

// GET of the path from 127.0.0.1, its status (or -1 when no answer came) and how long it took.
struct TimedGet {
    int status = -1;
    double ms = 0.0;
};
inline TimedGet timedGet(int port, const char* path, int timeoutSeconds = 10) {
    const auto start = std::chrono::steady_clock::now();
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(timeoutSeconds, 0);
    client.set_read_timeout(timeoutSeconds, 0);
    client.set_write_timeout(timeoutSeconds, 0);
    auto reply = client.Get(path);
    TimedGet out;
    out.ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (reply) out.status = reply->status;
    return out;
}

} // namespace servertest
