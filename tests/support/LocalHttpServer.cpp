#include "support/LocalHttpServer.h"
#include "support/ReservedPort.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

namespace {

constexpr size_t MAX_REQUEST_HEAD = 64 * 1024;

const char* reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

std::string trim(const std::string& text) {
    const size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) return "";
    const size_t end = text.find_last_not_of(" \t");
    return text.substr(begin, end - begin + 1);
}

void sendAll(int fd, const std::string& data) {
    size_t sent = 0;
    while (sent < data.size()) {
        const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        sent += static_cast<size_t>(n);
    }
}

} // namespace

bool LocalHttpServer::Request::header(const std::string& name, std::string* value) const {
    for (const auto& [key, text] : headers) {
        if (strcasecmp(key.c_str(), name.c_str()) == 0) {
            if (value != nullptr) *value = text;
            return true;
        }
    }
    return false;
}

LocalHttpServer::~LocalHttpServer() {
    stop();
}

void LocalHttpServer::route(const std::string& path, Handler handler) {
    std::lock_guard<std::mutex> lock(_mutex);
    _routes[path] = std::move(handler);
}

bool LocalHttpServer::start() {
    _listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (_listenFd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(_listenFd, 16) != 0 ||
        ::getsockname(_listenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(_listenFd);
        _listenFd = -1;
        return false;
    }
    _port = ntohs(address.sin_port);
    _stopping = false;
    _released = false;
    _acceptThread = std::thread([this] { acceptLoop(); });
    return true;
}

void LocalHttpServer::stop() {
    if (!_acceptThread.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _stopping = true;
    }
    _changed.notify_all();
    _acceptThread.join();
    std::vector<std::thread> connections;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        connections.swap(_connections);
    }
    for (auto& connection : connections) connection.join();
    ::close(_listenFd);
    _listenFd = -1;
}

std::string LocalHttpServer::baseUrl() const {
    return "http://127.0.0.1:" + std::to_string(_port);
}

std::vector<LocalHttpServer::Request> LocalHttpServer::requests() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _requests;
}

int LocalHttpServer::closedPort() {
    return reservedRefusingTcpPort();
}

bool LocalHttpServer::waitForHeld(size_t count, int timeoutMs) {
    std::unique_lock<std::mutex> lock(_mutex);
    return _changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return _holding >= count; });
}

void LocalHttpServer::releaseHeld() {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _released = true;
    }
    _changed.notify_all();
}

bool LocalHttpServer::holdUntilReleased() {
    std::unique_lock<std::mutex> lock(_mutex);
    ++_holding;
    _changed.notify_all();
    _changed.wait(lock, [this] { return _stopping.load() || _released; });
    --_holding;
    return _stopping.load();
}

void LocalHttpServer::acceptLoop() {
    while (!_stopping) {
        pollfd entry{_listenFd, POLLIN, 0};
        if (::poll(&entry, 1, 50) <= 0) continue;
        const int fd = ::accept4(_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::lock_guard<std::mutex> lock(_mutex);
        _connections.emplace_back([this, fd] { serve(fd); });
    }
}

void LocalHttpServer::serve(int fd) {
    // Read the request head, giving up after about two seconds or at the size cap.
    std::string head;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < MAX_REQUEST_HEAD &&
           std::chrono::steady_clock::now() < deadline && !_stopping) {
        pollfd entry{fd, POLLIN, 0};
        if (::poll(&entry, 1, 50) <= 0) continue;
        char buffer[4096];
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        head.append(buffer, static_cast<size_t>(got));
    }
    const size_t headEnd = head.find("\r\n\r\n");
    if (headEnd == std::string::npos) {
        ::close(fd);
        return;
    }

    Request request;
    size_t lineStart = 0;
    bool first = true;
    while (lineStart < headEnd) {
        size_t lineEnd = head.find("\r\n", lineStart);
        const std::string line = head.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 2;
        if (first) {
            first = false;
            const size_t space1 = line.find(' ');
            const size_t space2 = line.find(' ', space1 + 1);
            request.method = line.substr(0, space1);
            std::string target = line.substr(space1 + 1, space2 - space1 - 1);
            const size_t question = target.find('?');
            request.path = target.substr(0, question);
            if (question != std::string::npos) request.query = target.substr(question + 1);
            continue;
        }
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        request.headers.emplace_back(line.substr(0, colon), trim(line.substr(colon + 1)));
    }

    Handler handler;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _requests.push_back(request);
        const auto it = _routes.find(request.path);
        if (it != _routes.end()) handler = it->second;
    }
    Response response;
    if (handler) {
        response = handler(request);
    } else {
        response.status = 404;
        response.body = "not found";
    }
    if (response.held && holdUntilReleased()) {
        ::close(fd);
        return;
    }

    std::string out = "HTTP/1.1 " + std::to_string(response.status) + " " +
                      reasonPhrase(response.status) + "\r\n";
    out += "Content-Type: " + response.contentType + "\r\n";
    out += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
    for (const auto& [name, value] : response.headers) out += name + ": " + value + "\r\n";
    out += "Connection: close\r\n\r\n";
    out += response.body;
    sendAll(fd, out);
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
}

} // namespace testsupport
