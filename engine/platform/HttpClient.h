#pragma once

#include <atomic>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace engine {

struct HttpResponse {
    // A response arrived, whatever its status code (a 404 with its body is a success).
    bool succeeded = false;
    long responseCode = 0;
    std::vector<char> data;
    // Why no response arrived (refused, unresolved, timed out, ...); empty on success.
    std::string error;
    std::string tag;
};

struct HttpRequest {
    std::string url;
    // Extra header lines, each "Name: value" (or "Name:value"). A line with nothing after the
    // colon is sent as an empty header. A line without a colon, or holding a line break, fails
    // the request: it would otherwise be dropped or split into headers nobody wrote.
    std::vector<std::string> headers;
    std::string tag;
    // 0 means no limit of our own (connecting then still gives up after curl's 300 s).
    long connectTimeoutMs = 5000;
    long totalTimeoutMs = 15000;
    // Runs on the main thread (through MainThreadQueue) once the request has finished.
    std::function<void(const HttpResponse&)> callback;
};

// Asynchronous HTTP GET client. Transfers run on one worker thread (started by the first send);
// completions are posted to MainThreadQueue::shared(), so callbacks only ever run where the queue
// is drained. Only http and https URLs are fetched, redirects are not followed and TLS peers are
// always verified. Every sent request completes exactly once unless shutdown() abandons it.
// In the browser the page's own fetch does the transfers instead of a worker (it also accepts
// same-origin paths such as "/auth"); callbacks are delivered the same way.
class HttpClient {
public:
    static HttpClient& shared();

    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    void send(HttpRequest request);
    // Requests sent whose completion has not yet been posted to the main thread.
    size_t inFlight() const;
    // Stops the worker and joins it. Transfers still running are abandoned and their callbacks
    // are not posted. A later send starts a new worker.
    void shutdown();

    // Where the colon of a "Name: value" header line is, after checking it is one: no line
    // breaks, a name before the colon. The error never echoes the value: header lines carry
    // tokens.
    static bool headerColon(const std::string& line, size_t& colon, std::string& error);

private:
    struct Transfer;

    void run();
    void start(HttpRequest request);
    void finish(Transfer* transfer, int result);
    // Posts the callback with its response to the main thread and counts the request done
    // (HttpClientDelivery.cpp: the same on every target).
    void deliver(std::function<void(const HttpResponse&)> callback, HttpResponse response);
    // Ends a request that could not start with the error as its response.
    void fail(HttpRequest& request, const std::string& error);

    mutable std::mutex _mutex;
    std::deque<HttpRequest> _pending;
    std::atomic<size_t> _inFlight{0};
    bool _stopping = false;
    std::thread _thread;
    // Touched only by the worker while it runs, and by shutdown() once it has been joined, so
    // the callbacks of abandoned transfers are destroyed on the caller's thread, not the worker.
    std::vector<std::unique_ptr<Transfer>> _active;
    // CURLM*, alive while the worker runs; send() wakes the worker's poll through it.
    void* _multi = nullptr;
};

} // namespace engine
