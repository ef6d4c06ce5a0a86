/*
 * Checks the desktop analytics log from end to end: events go in through an AnalyticsHelper built
 * on a DesktopAnalyticsBackend and come back as JSON lines read from a file in a temporary
 * directory. The fixture gives every test its own directory and puts the enabling environment
 * variable back afterwards, because that variable is shared by the whole process. The last two
 * tests construct the backend directly with a file path and an enabled flag, so the environment
 * plays no part in them.
 */
#include "game/platform/DesktopAnalyticsBackend.h"

#include "game/config/JsonDocument.h"
#include "game/platform/AnalyticsHelper.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class DesktopAnalyticsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array rather
        // than a pointer to a literal.
        char pattern[] = "/tmp/zorvo-analytics-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        _dir = pattern;
        const char* old = std::getenv(DesktopAnalyticsBackend::ENABLE_VARIABLE);
        // Copied at once, since a later setenv may invalidate the pointer from getenv. An empty
        // optional means the variable was unset, which differs from being set to an empty string.
        if (old) _savedFlag = old;
    }
    void TearDown() override {
        if (_savedFlag)
            setenv(DesktopAnalyticsBackend::ENABLE_VARIABLE, _savedFlag->c_str(), 1);
        else
            unsetenv(DesktopAnalyticsBackend::ENABLE_VARIABLE);
        fs::remove_all(_dir);
    }

    // A log that does not exist gives an empty vector: the stream fails to open and the first
    // getline ends the loop.
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        std::ifstream in(_dir / DesktopAnalyticsBackend::LOG_FILE);
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }

    fs::path _dir;
    std::optional<std::string> _savedFlag;
};

TEST_F(DesktopAnalyticsTest, WritesNothingUnlessTheVariableIsExactlyOne) {
    const char* disabled[] = {nullptr, "", "0", "true", "1 ", "yes"};
    for (const char* value : disabled) {
        if (value)
            setenv(DesktopAnalyticsBackend::ENABLE_VARIABLE, value, 1);
        else
            unsetenv(DesktopAnalyticsBackend::ENABLE_VARIABLE);
        auto backend = DesktopAnalyticsBackend::fromEnvironment(_dir.string());
        EXPECT_FALSE(backend->isEnabled()) << (value ? value : "(unset)");
        auto helper = AnalyticsHelper::Builder("1.5.1", backend).build("k", "s");
        helper->reportEvent("game_over", {{"a", "b"}}, {{"score", 1}});
    }
    // One check after the loop covers all six values, because a line written for any of them would
    // have left the file behind.
    EXPECT_FALSE(fs::exists(_dir / DesktopAnalyticsBackend::LOG_FILE));
}

TEST_F(DesktopAnalyticsTest, AppendsOneJsonLinePerEventAndDesignEventWithoutTheKeys) {
    setenv(DesktopAnalyticsBackend::ENABLE_VARIABLE, "1", 1);
    const std::string gameKey = "0123456789abcdef0123456789abcdef";
    const std::string secretKey = "fedcba9876543210fedcba9876543210fedcba98";
    auto backend = DesktopAnalyticsBackend::fromEnvironment(_dir.string());
    ASSERT_TRUE(backend->isEnabled());
    auto helper = AnalyticsHelper::Builder("1.5.1", backend).build(gameKey, secretKey);

    // The name holds a quote, a line break, a control byte and 0xFF, which is not valid UTF-8. The
    // break must be escaped for the event to stay on one line, and 0xFF is expected back as
    // U+FFFD, the bytes EF BF BD.
    helper->reportEvent("skin_unlock", {{"skin_name", "Tiger \"T\"\n\x01\xFF"}}, {{"skin_id", 7}},
                        {{"time", 1.5f}});
    helper->reportEvent("rating_response");

    std::vector<std::string> got = lines();
    // The first call has three parameters and gives three design lines plus one event line; the
    // second has none and gives just its event line: 3 + 1 + 1 = 5.
    ASSERT_EQ(got.size(), 5u); // three design events, two events
    std::vector<rapidjson::Document> docs(got.size());
    for (size_t i = 0; i < got.size(); ++i) {
        ASSERT_TRUE(parseJsonDocument(docs[i], got[i])) << got[i];
        EXPECT_EQ(got[i].find(gameKey), std::string::npos);
        EXPECT_EQ(got[i].find(secretKey), std::string::npos);
        EXPECT_STREQ(docs[i]["build"].GetString(), "1.5.1");
        EXPECT_TRUE(docs[i]["time"].IsInt64());
    }
    EXPECT_STREQ(docs[0]["kind"].GetString(), "design");
    EXPECT_EQ(std::string(docs[0]["id"].GetString()),
              "skin_unlock:skin_name:Tiger \"T\"\n\x01\xEF\xBF\xBD");
    // A text parameter becomes the last part of the id and leaves no value, while a number stays
    // out of the id and is written as the value.
    EXPECT_FALSE(docs[0].HasMember("value"));
    EXPECT_STREQ(docs[1]["id"].GetString(), "skin_unlock:skin_id");
    EXPECT_EQ(docs[1]["value"].GetDouble(), 7.0);
    EXPECT_EQ(docs[2]["value"].GetDouble(), 1.5);

    EXPECT_STREQ(docs[3]["kind"].GetString(), "event");
    EXPECT_STREQ(docs[3]["name"].GetString(), "skin_unlock");
    const rapidjson::Value& params = docs[3]["params"];
    EXPECT_EQ(params["skin_id"].GetInt(), 7);
    EXPECT_EQ(params["time"].GetDouble(), 1.5);
    EXPECT_TRUE(params["skin_name"].IsString());
    EXPECT_STREQ(docs[4]["name"].GetString(), "rating_response");
    EXPECT_EQ(docs[4]["params"].MemberCount(), 0u);

    // A second backend appends instead of replacing.
    auto again = AnalyticsHelper::Builder(
                     "1.5.1", DesktopAnalyticsBackend::fromEnvironment(_dir.string() + "/"))
                     .build(gameKey, secretKey);
    again->reportEvent("rating_response");
    EXPECT_EQ(lines().size(), 6u);
}

TEST_F(DesktopAnalyticsTest, NonFiniteValuesAreWrittenAsNull) {
    DesktopAnalyticsBackend backend((_dir / "a.jsonl").string(), true);
    // JSON has no literal for infinity, so a plain number here would make the line unparsable.
    backend.addDesignEvent("x", std::numeric_limits<float>::infinity());
    std::ifstream in(_dir / "a.jsonl");
    std::string line;
    std::getline(in, line);
    rapidjson::Document doc;
    ASSERT_TRUE(parseJsonDocument(doc, line)) << line;
    EXPECT_TRUE(doc["value"].IsNull());
}

TEST_F(DesktopAnalyticsTest, AnUnwritableDirectoryDropsTheLine) {
    DesktopAnalyticsBackend backend((_dir / "missing" / "a.jsonl").string(), true);
    backend.addDesignEvent("x");
    EXPECT_FALSE(fs::exists(_dir / "missing"));
}

} // namespace
