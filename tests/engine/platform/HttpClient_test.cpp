#include "engine/platform/HttpClient.h"

#include "engine/base/MainThreadQueue.h"
#include "support/LocalHttpServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

using engine::HttpClient;
using engine::HttpRequest;
using engine::HttpResponse;
using testsupport::LocalHttpServer;

namespace {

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
        _server.route("/slow", [](const LocalHttpServer::Request&) {
            LocalHttpServer::Response response;
            response.body = "late";
            response.delayMs = 3000;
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

    // Sends one request and drains the main-thread queue until its callback ran (up to 5 s).
    std::optional<HttpResponse> fetch(HttpRequest request) {
        std::optional<HttpResponse> result;
        request.callback = [&result](const HttpResponse& response) { result = response; };
        _client.send(std::move(request));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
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
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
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

    HttpRequest slow = get("/slow");
    slow.totalTimeoutMs = 300;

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
    };
    Case cases[] = {{"refused", refused},  {"time-out", slow},        {"line break", badHeader},
                    {"no colon", noColon}, {"file url", otherScheme}, {"empty url", empty}};
    for (auto& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        const auto result = fetch(c.request);
        ASSERT_TRUE(result.has_value()) << c.name;
        EXPECT_FALSE(result->succeeded) << c.name;
        EXPECT_FALSE(result->error.empty()) << c.name;
        EXPECT_TRUE(result->data.empty()) << c.name;
        EXPECT_EQ(result->tag, c.request.tag) << c.name;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500))
            << c.name;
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
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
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
    HttpRequest slow = get("/slow");
    slow.callback = [&](const HttpResponse&) { called = true; };
    _client.send(std::move(slow));
    EXPECT_EQ(_client.inFlight(), 1u);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    const auto start = std::chrono::steady_clock::now();
    _client.shutdown();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
    EXPECT_EQ(_client.inFlight(), 0u);
    engine::MainThreadQueue::shared().drain();
    EXPECT_FALSE(called);

    const auto again = fetch(get("/names"));
    ASSERT_TRUE(again.has_value());
    EXPECT_TRUE(again->succeeded);
}
