// What both back ends of HttpClient do alike once a request is over: its callback goes to the
// main-thread queue, so callbacks run inside Director::step and never on a worker or inside a
// browser event.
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

} // namespace engine
