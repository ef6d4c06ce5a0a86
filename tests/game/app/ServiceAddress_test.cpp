#include "game/app/ServiceAddress.h"

#include "game/online/SocketWrapper.h"
#include "zorvo_deploy.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class ServiceAddressTest : public ::testing::Test {
protected:
    void SetUp() override {
        _host = SocketWrapper::SERV_ADDR;
        _port = SocketWrapper::SERV_PORT;
        ServiceAddress::reset();
    }
    void TearDown() override {
        SocketWrapper::SERV_ADDR = _host;
        SocketWrapper::SERV_PORT = _port;
        ServiceAddress::reset();
    }

private:
    std::string _host;
    uint16_t _port = 0;
};

} // namespace

// One setting names the server: the web service follows it, one port up, until it is named on
// its own.
TEST_F(ServiceAddressTest, TheWebServiceFollowsTheServerUnlessNamedOnItsOwn) {
    // The build's pair (the suite aims transports elsewhere; the build's server is put back).
    SocketWrapper::SERV_ADDR = deploy::SERVER_HOST;
    SocketWrapper::SERV_PORT = static_cast<uint16_t>(deploy::SERVER_PORT);
    EXPECT_EQ(ServiceAddress::authBaseUrl(), "http://127.0.0.1:8081");
    EXPECT_EQ(ServiceAddress::configUrl(), "http://127.0.0.1:8081/zorvo/config");

    ASSERT_TRUE(ServiceAddress::setServer("127.0.0.1", 9000));
    EXPECT_EQ(SocketWrapper::SERV_PORT, 9000);
    EXPECT_EQ(ServiceAddress::authBaseUrl(), "http://127.0.0.1:9001");
    EXPECT_EQ(ServiceAddress::configUrl(), "http://127.0.0.1:9001/zorvo/config");
    EXPECT_EQ(ServiceAddress::besideServer("10.0.0.2", 65535), "http://10.0.0.2:65534");
    // The WebSocket door is on the web service's port itself.
    EXPECT_EQ(ServiceAddress::besideServer("ws://10.0.0.2:8081/play", 8081),
              "http://10.0.0.2:8081");
    EXPECT_EQ(ServiceAddress::besideServer("wss://play.example.org/play", 443),
              "https://play.example.org:443");

    EXPECT_FALSE(ServiceAddress::setServer("127.0.0.1", 0));
    EXPECT_EQ(SocketWrapper::SERV_PORT, 9000) << "a refused server changes nothing";

    struct Case {
        const char* given;
        const char* base; // null: refused
    };
    const Case cases[] = {
        {"10.0.0.5:7000", "http://10.0.0.5:7000"},
        {"web.example.org:443", "http://web.example.org:443"},
        {"https://play.example.org/", "https://play.example.org"},
        {"http://127.0.0.1:8100", "http://127.0.0.1:8100"},
        {"10.0.0.5", nullptr},
        {"10.0.0.5:0", nullptr},
        {"10.0.0.5:70000", nullptr},
        {":80", nullptr},
        {"a/b:80", nullptr},
        {"https://", nullptr},
        {"ftp://host:21", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        ServiceAddress::reset();
        ASSERT_TRUE(ServiceAddress::setServer("127.0.0.1", 9000));
        EXPECT_EQ(ServiceAddress::setWebService(c.given), c.base != nullptr);
        EXPECT_EQ(ServiceAddress::authBaseUrl(), c.base ? c.base : "http://127.0.0.1:9001");
        // The server moving again leaves a web service named on its own where it is.
        ASSERT_TRUE(ServiceAddress::setServer("127.0.0.1", 9100));
        EXPECT_EQ(ServiceAddress::authBaseUrl(), c.base ? c.base : "http://127.0.0.1:9101");
    }
}
