/*
 * Runs argument lists through CommandLine::parse and checks the fields it fills and the error text
 * it leaves. An accepted command line has an empty error; a refused one carries a message, of
 * which the tests match only a fragment, so the rest of the wording may change.
 */
#include "game/app/CommandLine.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

CommandLine parse(std::vector<const char*> args) {
    // Takes the place of the program name in argv, so the tests list only options.
    args.insert(args.begin(), "zorvo");
    return CommandLine::parse(static_cast<int>(args.size()), args.data());
}

TEST(CommandLine, ReadsEveryFlag) {
    CommandLine cl = parse({"--headless", "--autoplay", "--frames", "120", "--screenshot",
                            "/tmp/a.png", "--server", "10.0.0.2:9000", "--data-dir", "/tmp/d",
                            "--fullscreen", "--online", "--web", "10.0.0.3:7000"});
    EXPECT_TRUE(cl.error.empty()) << cl.error;
    EXPECT_TRUE(cl.headless && cl.autoplay && cl.fullscreen && cl.online);
    EXPECT_EQ(cl.frames, 120);
    EXPECT_EQ(cl.screenshot, "/tmp/a.png");
    EXPECT_EQ(cl.serverHost, "10.0.0.2");
    EXPECT_EQ(cl.serverPort, 9000);
    EXPECT_EQ(cl.dataDir, "/tmp/d");
    EXPECT_EQ(cl.webService, "10.0.0.3:7000");
}

TEST(CommandLine, AWebSocketUrlNamesTheServersDoor) {
    CommandLine cl = parse({"--server", "ws://127.0.0.1:8081/play"});
    EXPECT_TRUE(cl.error.empty()) << cl.error;
    EXPECT_EQ(cl.serverHost, "ws://127.0.0.1:8081/play");
    EXPECT_EQ(cl.serverPort, 8081);
    // An empty host, port 0, a port above 65535 and a port that is no number, in that order.
    for (const char* bad : {"ws://:80/play", "ws://h:0/play", "ws://h:99999/play", "ws://h:x/"}) {
        CommandLine refused = parse({"--server", bad});
        EXPECT_NE(refused.error.find("--server takes"), std::string::npos) << bad;
    }
}

TEST(CommandLine, RefusesBadInputWithAMessage) {
    struct Case {
        std::vector<const char*> args;
        const char* mentions;
    };
    // "12x" must be refused whole, not read as 12, and an empty value is refused just as a missing
    // one is.
    const Case cases[] = {
        {{"--frames"}, "--frames needs a value"},    {{"--frames", "0"}, "--frames takes"},
        {{"--frames", "12x"}, "--frames takes"},     {{"--server", "localhost"}, "--server takes"},
        {{"--server", "h:70000"}, "--server takes"}, {{"--server", ":80"}, "--server takes"},
        {{"--data-dir", ""}, "--data-dir needs"},    {{"--bogus"}, "unknown option '--bogus'"},
        {{"--web"}, "--web needs a value"},          {{"--web", ""}, "--web needs"},
    };
    for (const Case& c : cases) {
        CommandLine cl = parse(c.args);
        EXPECT_NE(cl.error.find(c.mentions), std::string::npos)
            << c.args[0] << " gave: " << cl.error;
    }
}

} // namespace
