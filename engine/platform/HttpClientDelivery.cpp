// What both back ends of HttpClient do alike: the header lines a request may carry, and what
// happens once a request is over (its callback goes to the main-thread queue, so callbacks run
// inside Director::step and never on a worker or inside a browser event).
#include "engine/base/MainThreadQueue.h"
#include "engine/platform/HttpClient.h"

namespace engine {

void HttpClient::deliver(std::function<void(const HttpResponse&)> callback, HttpResponse response) {
    if (callback) {
        MainThreadQueue::shared().post([callback = std::move(callback),
                                        response = std::move(response)] { callback(response); });
    }
    // Counted down only after posting, so inFlight() == 0 means every callback is queued.
    --_inFlight;
}

void HttpClient::fail(HttpRequest& request, const std::string& error) {
    HttpResponse response;
    response.tag = request.tag;
    response.error = error;
    deliver(std::move(request.callback), std::move(response));
}

bool HttpClient::headerColon(const std::string& line, size_t& colon, std::string& error) {
    if (line.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) {
        error = "header line holds a line break";
        return false;
    }
    colon = line.find(':');
    if (colon == std::string::npos || colon == 0) {
        error = "header line is not of the form \"Name: value\"";
        return false;
    }
    return true;
}

} // namespace engine
