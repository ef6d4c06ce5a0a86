/*
 * Starts real servers on loopback and checks over HTTP who may read the bot names, the config
 * document and the health report. Each test builds a RunningServer, takes its HTTP port and sends
 * its requests through one helper; where several credentials are tried, a table pairs headers with
 * the status they must earn. The names test follows the order a client needs: a token from /auth
 * first, then /names with that token as the whole Authorization value. Expected bodies come from
 * the files the server's own config points to, so changed resources need no change here.
 */
#include "tests/server/ServerHarness.h"

#include "game/config/BotNamesFile.h"

#include <httplib.h>
#include <rapidjson/document.h>

#include <fstream>
#include <sstream>

using namespace servertest;

namespace {

// Binary mode keeps the bytes as stored, so a comparison with a reply body is exact. A file that
// cannot be opened yields an empty string, not an error.
std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Each call makes a new client, so no connection or header carries over from one request to the
// next. The result is false when no answer came, which is different from an answer with an error
// status.
httplib::Result get(int port, const char* path, const httplib::Headers& headers = {}) {
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(2, 0);
    client.set_read_timeout(2, 0);
    return client.Get(path, headers);
}

} // namespace

TEST(BootstrapHttp, NamesNeedATokenThisServerIssued) {
    RunningServer server;
    auto auth = get(server.httpPort(), "/auth");
    ASSERT_TRUE(auth);
    ASSERT_EQ(auth->status, 200);
    rapidjson::Document doc;
    doc.Parse(auth->body.c_str());
    ASSERT_TRUE(doc.IsObject() && doc.HasMember("token") && doc["token"].IsString());
    const std::string token = doc["token"].GetString();
    EXPECT_EQ(token.size(), 64u);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
    auto again = get(server.httpPort(), "/auth");
    ASSERT_TRUE(again);
    EXPECT_NE(again->body, auth->body) << "every token is fresh";

    // Only the last digit changes (a final '0' becomes '1', any other becomes '0'), so length and
    // alphabet stay valid and a check of the format alone would let it through.
    std::string forged = token;
    forged[63] = forged[63] == '0' ? '1' : '0';
    struct Case {
        const char* name;
        httplib::Headers headers;
        int status;
    } cases[] = {
        {"no header", {}, 401},
        {"empty token", {{"Authorization", ""}}, 401},
        {"made-up token", {{"Authorization", std::string(64, 'a')}}, 401},
        {"forged token", {{"Authorization", forged}}, 401},
        {"issued token", {{"Authorization", token}}, 200},
    };
    for (const Case& c : cases) {
        auto names = get(server.httpPort(), "/names", c.headers);
        ASSERT_TRUE(names) << c.name;
        EXPECT_EQ(names->status, c.status) << c.name;
        if (c.status != 200) continue;
        rapidjson::Document body;
        body.Parse(names->body.c_str());
        ASSERT_TRUE(body.IsObject() && body["names"].IsArray()) << names->body;
        std::vector<std::string> expected;
        BotNamesFile::parse(fileText(testConfig().namesFile), expected);
        // Fatal, so that element 0 is compared only between lists of equal length.
        ASSERT_EQ(body["names"].Size(), expected.size());
        EXPECT_EQ(body["names"][0].GetString(), expected[0]);
    }
}

TEST(BootstrapHttp, TokensOutliveARestartWhenTheSecretIsSet) {
    server::ServerConfig config = testConfig();
    config.tokenSecret = "a setting, not a literal";
    std::string token;
    {
        // The inner scope destroys the first server before the second starts; only the config and
        // the token string outlive it.
        RunningServer first(config);
        auto auth = get(first.httpPort(), "/auth");
        ASSERT_TRUE(auth);
        rapidjson::Document doc;
        doc.Parse(auth->body.c_str());
        token = doc["token"].GetString();
    }
    RunningServer second(config);
    auto names = get(second.httpPort(), "/names", {{"Authorization", token}});
    ASSERT_TRUE(names);
    EXPECT_EQ(names->status, 200);
}

TEST(BootstrapHttp, ConfigNeedsTheServersApplicationIdAndKey) {
    server::ServerConfig config = testConfig();
    // Equal lengths but different letters: in the swapped case only a comparison of each header
    // with its own setting can refuse.
    config.appId = std::string(40, 'A');
    config.restKey = std::string(40, 'K');
    RunningServer server(config);
    struct Case {
        const char* name;
        httplib::Headers headers;
        int status;
    } cases[] = {
        {"none", {}, 401},
        {"empty", {{"X-Parse-Application-Id", ""}, {"X-Parse-REST-API-Key", ""}}, 401},
        {"wrong key",
         {{"X-Parse-Application-Id", config.appId}, {"X-Parse-REST-API-Key", "K"}},
         401},
        {"swapped",
         {{"X-Parse-Application-Id", config.restKey}, {"X-Parse-REST-API-Key", config.appId}},
         401},
        {"right",
         {{"X-Parse-Application-Id", config.appId}, {"X-Parse-REST-API-Key", config.restKey}},
         200},
    };
    for (const Case& c : cases) {
        auto reply = get(server.httpPort(), "/zorvo/config", c.headers);
        ASSERT_TRUE(reply) << c.name;
        EXPECT_EQ(reply->status, c.status) << c.name;
        if (c.status == 200) {
            EXPECT_EQ(reply->body, fileText(config.configFile)) << "the document as shipped";
        } else {
            // The status alone would not show that the document was withheld, so the body is
            // searched too.
            EXPECT_EQ(reply->body.find("params"), std::string::npos) << c.name;
        }
    }
}

TEST(BootstrapHttp, EmptySettingsAcceptOnlyEmptyHeaders) {
    RunningServer server; // no application id, no key: the client's compiled defaults
    EXPECT_EQ(get(server.httpPort(), "/zorvo/config")->status, 200);
    EXPECT_EQ(get(server.httpPort(), "/zorvo/config",
                  {{"X-Parse-Application-Id", ""}, {"X-Parse-REST-API-Key", ""}})
                  ->status,
              200);
    // The key still matches here, so the wrong application id by itself must be enough for a
    // refusal.
    EXPECT_EQ(get(server.httpPort(), "/zorvo/config",
                  {{"X-Parse-Application-Id", "guess"}, {"X-Parse-REST-API-Key", ""}})
                  ->status,
              401);
}

TEST(BootstrapHttp, HealthReportsStateAndFreeSlots) {
    server::ServerConfig config = testConfig();
    config.rooms = 2;
    config.maxPlayers = 3;
    RunningServer server(config);
    Client ann(server.udpPort());
    ASSERT_TRUE(ann.join("Ann"));
    // Two rooms of three places make 6, less Ann's one leaves 5. Polled, since the figures may
    // trail the join; a failed request just means another try.
    ASSERT_TRUE(eventually([&] {
        auto reply = get(server.httpPort(), "/health");
        if (!reply || reply->status != 200) return false;
        rapidjson::Document doc;
        doc.Parse(reply->body.c_str());
        return doc.IsObject() && std::string(doc["state"].GetString()) == "ready" &&
               doc["free_slots"].GetInt() == 5 && doc["rooms"].GetInt() == 2;
    }));
    // Draining must bring the free slots from 5 to 0 although nobody else joined, while /health
    // itself keeps answering, now with 503.
    server.get().requestDrain();
    ASSERT_TRUE(eventually(
        [&] {
            auto reply = get(server.httpPort(), "/health");
            return reply && reply->status == 503 &&
                   reply->body.find("\"draining\"") != std::string::npos &&
                   reply->body.find("\"free_slots\":0") != std::string::npos;
        },
        1000));
}
