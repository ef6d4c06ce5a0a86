/*
 * Checks how command-line arguments and environment variables become server settings. Each test
 * hands both in as plain containers through one small wrapper, so the process's real environment
 * is not what sets the values under test. The cases cover which source wins, how the web port
 * follows the game port, and what a refused parse reports and leaves untouched.
 */
#include "server/ServerConfig.h"

#include <gtest/gtest.h>

using server::ServerConfig;

namespace {

bool parse(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
           ServerConfig* out, std::string* error = nullptr) {
    // Stands in when the caller wants no message, so the parser is always given a real string to
    // write to.
    std::string ignored;
    return server::parseServerConfig(args, env, out, error ? error : &ignored);
}

} // namespace

TEST(ServerConfig, DefaultsEnvironmentAndFlagsInThatOrder) {
    ServerConfig c;
    ASSERT_TRUE(parse({}, {}, &c));
    EXPECT_EQ(c.address, "127.0.0.1");
    EXPECT_EQ(c.port, 8080);
    EXPECT_EQ(c.httpPort, 8081);

    ASSERT_TRUE(parse({"--port", "9000", "--bots=4"},
                      {{"ZORVO_SERVER_PORT", "7000"},
                       {"ZORVO_SERVER_MAX_PLAYERS", "12"},
                       {"ZORVO_SERVER_APP_ID", "env id"}},
                      &c));
    EXPECT_EQ(c.port, 9000) << "the flag wins over the environment";
    EXPECT_EQ(c.httpPort, 9001) << "unplaced, the web service sits one port up";
    EXPECT_EQ(c.maxPlayers, 12) << "the environment wins over the default";
    EXPECT_EQ(c.bots, 4);
    EXPECT_EQ(c.appId, "env id");

    // 4294967295 is 2^32 - 1, the largest 32-bit unsigned value, so a seed read through a signed
    // int would not survive. Asking for help still counts as a successful parse: it only sets a
    // flag.
    ASSERT_TRUE(parse({"--log-level", "debug", "--seed", "4294967295", "--help"}, {}, &c));
    EXPECT_EQ(c.logLevel, server::Log::Level::Debug);
    EXPECT_EQ(c.seed, 4294967295u);
    EXPECT_TRUE(c.help);
    EXPECT_NE(server::serverUsage().find("ZORVO_SERVER_HTTP_PORT"), std::string::npos);
}

// A client given --server HOST:PORT looks for the web service at PORT+1: unplaced, the server
// puts it there; placed by a flag or the environment, it stays where it was put.
TEST(ServerConfig, TheWebServiceSitsOnePortAboveTheGamePortUnlessPlaced) {
    // The last row is the upper edge: 65535 + 1 = 65536 does not fit a 16-bit port, so the default
    // 8081 is expected.
    struct Case {
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
        int httpPort;
    } cases[] = {
        {{"--port", "9000"}, {}, 9001},
        {{}, {{"ZORVO_SERVER_PORT", "7000"}}, 7001},
        {{"--port", "9000", "--http-port", "8081"}, {}, 8081},
        {{"--port", "9000"}, {{"ZORVO_SERVER_HTTP_PORT", "9500"}}, 9500},
        {{"--port", "0"}, {}, 8081}, // a port the system chooses has no port above it
        {{"--port", "65535"}, {}, 8081},
    };
    for (const Case& c : cases) {
        ServerConfig config;
        ASSERT_TRUE(parse(c.args, c.env, &config));
        EXPECT_EQ(config.httpPort, c.httpPort) << ::testing::PrintToString(c.args);
    }
}

TEST(ServerConfig, BadSettingsAreRefusedWithAReason) {
    struct Case {
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
        // A fragment the error must contain, so the rest of the wording can change freely.
        const char* mentions;
    } cases[] = {
        {{"--frobnicate"}, {}, "--frobnicate"},
        {{"--port"}, {}, "needs a value"},
        {{"--port", "80x"}, {}, "whole number"},
        {{"--port", "70000"}, {}, "between 0 and 65535"},
        {{"--rooms", "0"}, {}, "between 1"},
        {{"--address", "localhost"}, {}, "IPv4"},
        {{"--log-level", "loud"}, {}, "debug"},
        {{}, {{"ZORVO_SERVER_BOTS", "-1"}}, "ZORVO_SERVER_BOTS"},
        {{"stray"}, {}, "unexpected argument"},
    };
    for (const Case& c : cases) {
        ServerConfig config;
        // Differs from the default 8080, so a parse that reset the settings before failing would
        // show up too.
        config.port = 1234;
        std::string error;
        EXPECT_FALSE(parse(c.args, c.env, &config, &error)) << c.mentions;
        EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
        EXPECT_EQ(config.port, 1234) << "a refused parse leaves the settings alone";
    }
}

TEST(ServerConfig, SecretsNeverAppearInErrors) {
    ServerConfig c;
    std::string error;
    EXPECT_FALSE(parse({"--rest-key", "s3cr3t-value", "--port", "x"}, {}, &c, &error));
    // Looks for the start of the key only, which also catches a shortened copy of it.
    EXPECT_EQ(error.find("s3cr3t"), std::string::npos);
}
