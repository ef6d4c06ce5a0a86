#include "engine/platform/HttpClient.h"

#include "engine/base/MainThreadQueue.h"
#include "support/LocalHttpServer.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>

using engine::HttpClient;
using engine::HttpRequest;
using engine::HttpResponse;
using testsupport::LocalHttpServer;

namespace {

// Bounds the waits on the client so that a fault fails the test instead of hanging it; a working
// client never comes near it, and no verdict depends on how long anything took.
constexpr std::chrono::seconds HANG_GUARD{20};

// How the client words a transfer that ran out of time (curl's own words, then its details).
bool isTimeOut(const HttpResponse& response) {
    return response.error.rfind(curl_easy_strerror(CURLE_OPERATION_TIMEDOUT), 0) == 0;
}

class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        _server.route("/names", [](const LocalHttpServer::Request&) {
            LocalHttpServer::Response response;
            response.body = "{\"names\":[\"a\",\"b\"]}";
            response.contentType = "application/json";
            return response;
        });
        _server.route("/gone", [](const LocalHttpServer::Request&) {
            LocalHttpServer::Response response;
            response.status = 404;
            response.body = "no such thing";
            return response;
        });
        _server.route("/held", [](const LocalHttpServer::Request&) {
            LocalHttpServer::Response response;
            response.body = "late";
            response.held = true;
            return response;
        });
        _server.route("/moved", [this](const LocalHttpServer::Request&) {
            LocalHttpServer::Response response;
            response.status = 302;
            response.headers.emplace_back("Location", _server.baseUrl() + "/names");
            return response;
        });
        ASSERT_TRUE(_server.start());
        engine::MainThreadQueue::shared().drain();
    }
    void TearDown() override {
        _client.shutdown();
        _server.stop();
    }

    // Sends one request and drains the main-thread queue until its callback ran.
    std::optional<HttpResponse> fetch(HttpRequest request) {
        std::optional<HttpResponse> result;
        request.callback = [&result](const HttpResponse& response) { result = response; };
        _client.send(std::move(request));
        const auto deadline = std::chrono::steady_clock::now() + HANG_GUARD;
        while (!result && std::chrono::steady_clock::now() < deadline) {
            engine::MainThreadQueue::shared().drain();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return result;
    }

    HttpRequest get(const std::string& path) {
        HttpRequest request;
        request.url = _server.baseUrl() + path;
        request.tag = path;
        return request;
    }

    LocalHttpServer _server;
    HttpClient _client;
};

std::string body(const HttpResponse& response) {
    return std::string(response.data.begin(), response.data.end());
}

} // namespace

TEST_F(HttpClientTest, DeliversBodyAndSendsHeaderLinesOnTheMainThread) {
    HttpRequest request = get("/names?x=1");
    request.headers = {"Authorization:tok-123", "X-Parse-Application-Id: app id", "X-Empty:"};
    const auto mainThread = std::this_thread::get_id();
    std::thread::id callbackThread;
    std::optional<HttpResponse> result;
    request.callback = [&](const HttpResponse& response) {
        callbackThread = std::this_thread::get_id();
        result = response;
    };
    _client.send(std::move(request));

    // Nothing runs until the queue is drained.
    const auto deadline = std::chrono::steady_clock::now() + HANG_GUARD;
    while (_client.inFlight() > 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(result.has_value());
    engine::MainThreadQueue::shared().drain();
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(callbackThread, mainThread);

    EXPECT_TRUE(result->succeeded);
    EXPECT_EQ(result->responseCode, 200);
    EXPECT_EQ(body(*result), "{\"names\":[\"a\",\"b\"]}");
    EXPECT_EQ(result->tag, "/names?x=1");
    EXPECT_TRUE(result->error.empty());

    const auto seen = _server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].path, "/names");
    EXPECT_EQ(seen[0].query, "x=1");
    std::string value;
    EXPECT_TRUE(seen[0].header("Authorization", &value));
    EXPECT_EQ(value, "tok-123");
    EXPECT_TRUE(seen[0].header("X-Parse-Application-Id", &value));
    EXPECT_EQ(value, "app id");
    // "Name:" with nothing after it still goes out, as an empty header.
    EXPECT_TRUE(seen[0].header("X-Empty", &value));
    EXPECT_EQ(value, "");
}

TEST_F(HttpClientTest, AnErrorStatusWithItsBodyIsASuccessAndRedirectsAreNotFollowed) {
    const auto gone = fetch(get("/gone"));
    ASSERT_TRUE(gone.has_value());
    EXPECT_TRUE(gone->succeeded);
    EXPECT_EQ(gone->responseCode, 404);
    EXPECT_EQ(body(*gone), "no such thing");

    const auto moved = fetch(get("/moved"));
    ASSERT_TRUE(moved.has_value());
    EXPECT_TRUE(moved->succeeded);
    EXPECT_EQ(moved->responseCode, 302);
    EXPECT_EQ(_server.requests().size(), 2u) << "the redirect target was not fetched";
}

TEST_F(HttpClientTest, FailuresArriveWithAnError) {
    HttpRequest refused;
    refused.url = "http://127.0.0.1:" + std::to_string(LocalHttpServer::closedPort()) + "/auth";
    refused.tag = "refused";

    // The server never answers it: only the client's own limit can end it.
    HttpRequest held = get("/held");
    held.totalTimeoutMs = 200;

    HttpRequest badHeader = get("/names");
    badHeader.headers = {"Authorization: tok\r\nX-Injected: 1"};

    HttpRequest noColon = get("/names");
    noColon.headers = {"Authorization"};

    HttpRequest otherScheme;
    otherScheme.url = "file:///etc/hostname";

    HttpRequest empty;

    struct Case {
        const char* name;
        HttpRequest request;
        // Only the held request waits for a limit; the others fail at once, on their own.
        bool timesOut;
    };
    Case cases[] = {{"refused", refused, false},      {"time-out", held, true},
                    {"line break", badHeader, false}, {"no colon", noColon, false},
                    {"file url", otherScheme, false}, {"empty url", empty, false}};
    for (auto& c : cases) {
        const auto result = fetch(c.request);
        ASSERT_TRUE(result.has_value()) << c.name;
        EXPECT_FALSE(result->succeeded) << c.name;
        EXPECT_FALSE(result->error.empty()) << c.name;
        EXPECT_TRUE(result->data.empty()) << c.name;
        EXPECT_EQ(result->tag, c.request.tag) << c.name;
        EXPECT_EQ(isTimeOut(*result), c.timesOut) << c.name << ": " << result->error;
        // Header values are never repeated in the error text.
        EXPECT_EQ(result->error.find("tok"), std::string::npos) << c.name;
    }
    for (const auto& seen : _server.requests()) {
        EXPECT_FALSE(seen.header("X-Injected")) << "a header line was split";
    }
}

TEST_F(HttpClientTest, ManyConcurrentRequestsEachCompleteOnce) {
    constexpr int COUNT = 20;
    int done = 0;
    int succeeded = 0;
    for (int i = 0; i < COUNT; ++i) {
        HttpRequest request = get(i % 2 == 0 ? "/names" : "/gone");
        request.callback = [&](const HttpResponse& response) {
            ++done;
            succeeded += response.succeeded ? 1 : 0;
        };
        _client.send(std::move(request));
    }
    const auto deadline = std::chrono::steady_clock::now() + HANG_GUARD;
    while (done < COUNT && std::chrono::steady_clock::now() < deadline) {
        engine::MainThreadQueue::shared().drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    engine::MainThreadQueue::shared().drain();
    EXPECT_EQ(done, COUNT);
    EXPECT_EQ(succeeded, COUNT);
    EXPECT_EQ(_client.inFlight(), 0u);
}

TEST_F(HttpClientTest, ShutdownAbandonsRunningTransfersPromptlyAndTheClientRestarts) {
    bool called = false;
    HttpRequest held = get("/held");
    // No limits of its own: nothing but shutdown() can end this transfer.
    held.connectTimeoutMs = 0;
    held.totalTimeoutMs = 0;
    held.callback = [&](const HttpResponse&) { called = true; };
    _client.send(std::move(held));
    EXPECT_EQ(_client.inFlight(), 1u);
    // Running: the server has the request and holds its answer.
    ASSERT_TRUE(_server.waitForHeld(1, static_cast<int>(HANG_GUARD.count() * 1000)));

    // The answer is released only after shutdown() has returned, so a shutdown that waited for
    // the transfer would still be waiting when the guard runs out.
    auto stopped = std::async(std::launch::async, [this] { _client.shutdown(); });
    const bool returnedFirst = stopped.wait_for(HANG_GUARD) == std::future_status::ready;
    _server.releaseHeld();
    stopped.get();
    EXPECT_TRUE(returnedFirst) << "shutdown() waited for the running transfer";
    EXPECT_EQ(_client.inFlight(), 0u);
    engine::MainThreadQueue::shared().drain();
    EXPECT_FALSE(called);

    const auto again = fetch(get("/names"));
    ASSERT_TRUE(again.has_value());
    EXPECT_TRUE(again->succeeded);
}
