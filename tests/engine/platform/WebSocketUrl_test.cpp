/*
 * Runs a table of address texts through the WebSocket URL parser, comparing the parts of those it
 * accepts and requiring no value for the rest.
 */
#include "engine/platform/WebSocketClient.h"

#include <gtest/gtest.h>

using engine::WebSocketUrl;

TEST(WebSocketUrl, TakesWsAndWssAddressesApartAndRefusesTheRest) {
    struct Case {
        const char* text;
        bool parses;
        bool secure;
        const char* host;
        // Without a port in the text, 80 is expected for ws and 443 for wss; 0 and 65536 must be
        // refused, not wrapped.
        uint16_t port;
        // Keeps the query, as in "/play?x=1", and is "/" when the text ends after the host.
        const char* path;
    } cases[] = {
        {"ws://127.0.0.1:8081/play", true, false, "127.0.0.1", 8081, "/play"},
        {"wss://games.example/play?x=1", true, true, "games.example", 443, "/play?x=1"},
        {"ws://host", true, false, "host", 80, "/"},
        {"ws://host:65535", true, false, "host", 65535, "/"},
        {"http://host/play", false, false, "", 0, ""},
        {"ws://", false, false, "", 0, ""},
        {"ws://:80/play", false, false, "", 0, ""},
        {"ws://host:0/", false, false, "", 0, ""},
        {"ws://host:65536/", false, false, "", 0, ""},
        {"ws://host:80x/", false, false, "", 0, ""},
        {"ws://user@host/", false, false, "", 0, ""},
        {"127.0.0.1:8080", false, false, "", 0, ""},
    };
    for (const Case& c : cases) {
        const auto url = WebSocketUrl::parse(c.text);
        ASSERT_EQ(url.has_value(), c.parses) << c.text;
        EXPECT_EQ(WebSocketUrl::isWebSocketUrl(c.text), std::string(c.text).rfind("ws", 0) == 0)
            << c.text;
        if (!url) continue;
        EXPECT_EQ(url->secure, c.secure) << c.text;
        EXPECT_EQ(url->host, c.host) << c.text;
        EXPECT_EQ(url->port, c.port) << c.text;
        EXPECT_EQ(url->path, c.path) << c.text;
    }
}
