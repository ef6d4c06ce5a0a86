/*
 * Tests how the analytics helper starts its backend and reports events, using a recording backend
 * that keeps what it is given, and checks the UTF-8 repair function alongside. The builder takes a
 * version and a shared backend, collects optional settings, and build returns the helper. Each
 * reported event then takes two paths: one design event per parameter, and after them a single
 * event holding the full parameter list. The tests read the results back from the recorder they
 * share with the helper.
 */
#include "game/platform/AnalyticsHelper.h"

#include "game/platform/RecordingAnalyticsBackend.h"
#include "game/platform/Utf8.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using ParameterKind = AnalyticsParameter::Kind;

// The test keeps its own shared pointer to the recorder, so it can inspect it while the helper is
// using it.
std::unique_ptr<AnalyticsHelper> buildWith(const std::shared_ptr<RecordingAnalyticsBackend>& r) {
    return AnalyticsHelper::Builder("1.5.1", r).build("game-key", "secret-key");
}

TEST(AnalyticsHelperTest, BuilderStartsBothServicesInOrder) {
    auto recorder = std::make_shared<RecordingAnalyticsBackend>();
    auto helper = AnalyticsHelper::Builder("1.5.1", recorder)
                      .configureCurrencies({"gold"})
                      .configureDimensions02({"a", "b"})
                      .build("game-key", "secret-key");
    ASSERT_NE(helper, nullptr);
    // Comparing the full list fixes the order and also rules out extra calls: item types were not
    // configured and leave no trace. Configuration has to come before initialize.
    EXPECT_EQ(recorder->calls,
              (std::vector<std::string>{"createApp", "startEvents", "setInfoLog", "setVerboseLog",
                                        "configureBuild", "configureCurrencies",
                                        "configureDimensions", "initialize"}));
    EXPECT_TRUE(recorder->infoLog);
    EXPECT_TRUE(recorder->verboseLog);
    EXPECT_EQ(recorder->buildVersion, "1.5.1");
    EXPECT_EQ(recorder->currencies, (std::vector<std::string>{"gold"}));
    // The second dimension set is stored at index 1, since the recorder's array counts from zero.
    EXPECT_EQ(recorder->dimensions[1], (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(recorder->initializedWithKeys);
}

TEST(AnalyticsHelperTest, EachParameterBecomesADesignEventAndTheEventGoesOutWhole) {
    auto recorder = std::make_shared<RecordingAnalyticsBackend>();
    auto helper = buildWith(recorder);
    // Drops the eight start-up calls recorded by build, leaving only what reportEvent causes.
    recorder->calls.clear();

    helper->reportEvent("skin_unlock", {{"skin_name", "Tiger"}}, {{"skin_id", 7}});

    ASSERT_EQ(recorder->designEvents.size(), 2u);
    // A text value becomes the third part of the id and no number is sent. A numeric parameter
    // stops at the key and sends its number as the value, as the second event shows.
    EXPECT_EQ(recorder->designEvents[0].id, "skin_unlock:skin_name:Tiger");
    EXPECT_FALSE(recorder->designEvents[0].value.has_value());
    EXPECT_EQ(recorder->designEvents[1].id, "skin_unlock:skin_id");
    EXPECT_EQ(recorder->designEvents[1].value, 7.0f);
    ASSERT_EQ(recorder->events.size(), 1u);
    const auto& event = recorder->events[0];
    EXPECT_EQ(event.name, "skin_unlock");
    ASSERT_EQ(event.params.size(), 2u);
    EXPECT_EQ(event.params[0].key, "skin_name");
    EXPECT_EQ(event.params[0].kind, ParameterKind::Text);
    EXPECT_EQ(event.params[0].text, "Tiger");
    EXPECT_EQ(event.params[1].kind, ParameterKind::Integer);
    EXPECT_EQ(event.params[1].integer, 7);
    EXPECT_EQ(recorder->calls.back(), "logEvent"); // the whole event goes last
}

TEST(AnalyticsHelperTest, ParametersKeepTheirKindsAndOrder) {
    auto recorder = std::make_shared<RecordingAnalyticsBackend>();
    auto helper = buildWith(recorder);
    // 16777217 is 2^24 + 1, the first positive integer a float cannot hold; as a float it becomes
    // 16777216. The lists are passed as text, integers, then reals, and the reported order follows
    // that.
    helper->reportEvent("game_over", {{"mode", "offline"}, {"skin", "x"}},
                        {{"score", 16777217}, {"kills", -2}}, {{"time", 12.5f}});

    std::vector<std::string> ids;
    for (const auto& d : recorder->designEvents) ids.push_back(d.id);
    EXPECT_EQ(ids,
              (std::vector<std::string>{"game_over:mode:offline", "game_over:skin:x",
                                        "game_over:score", "game_over:kills", "game_over:time"}));
    // Integer values travel to the design service as floats, with a float's precision.
    EXPECT_EQ(recorder->designEvents[2].value, static_cast<float>(16777217));
    EXPECT_EQ(recorder->designEvents[3].value, -2.0f);
    EXPECT_EQ(recorder->designEvents[4].value, 12.5f);
    // at(0) throws if no event was recorded, so the test fails there instead of reading past an
    // empty vector.
    const auto& params = recorder->events.at(0).params;
    ASSERT_EQ(params.size(), 5u);
    EXPECT_EQ(params[2].integer, 16777217); // exact in the event itself
    EXPECT_EQ(params[4].kind, ParameterKind::Real);
    // 12.5 is exact in binary, so widening it from float to double allows a plain equality check.
    EXPECT_EQ(params[4].real, 12.5);
}

TEST(AnalyticsHelperTest, EventWithoutParametersSendsNoDesignEvent) {
    auto recorder = std::make_shared<RecordingAnalyticsBackend>();
    auto helper = buildWith(recorder);
    helper->reportEvent("rating_response");
    EXPECT_TRUE(recorder->designEvents.empty());
    ASSERT_EQ(recorder->events.size(), 1u);
    EXPECT_TRUE(recorder->events[0].params.empty());
}

TEST(AnalyticsHelperTest, LongDesignIdsAreCutTo127BytesOnACharacterBoundary) {
    auto recorder = std::make_shared<RecordingAnalyticsBackend>();
    auto helper = buildWith(recorder);
    std::string ascii(200, 'a');
    // "e:k:" is 4 bytes; 61 two-byte letters end at byte 126, the 62nd would straddle 127.
    std::string accented;
    for (int i = 0; i < 80; ++i) accented += "\xC3\xA9";
    // The key is used twice on purpose: parameters form a list, so neither entry replaces the
    // other and each gets its own design event.
    helper->reportEvent("e", {{"k", ascii}, {"k", accented}});

    EXPECT_EQ(recorder->designEvents[0].id, ("e:k:" + ascii).substr(0, 127));
    // 4 + 61 * 2 = 126. The plain text above it has no boundary to respect and fills all 127
    // bytes, 4 of prefix and 123 letters.
    EXPECT_EQ(recorder->designEvents[1].id.size(), 126u);
    // Repair leaves valid text unchanged, so equality here proves that no half character remains
    // at the end.
    EXPECT_EQ(toValidUtf8(recorder->designEvents[1].id), recorder->designEvents[1].id);
    EXPECT_EQ(recorder->events[0].params[0].text, ascii); // the event keeps the whole text
}

// Without a backend the helper still comes out whole, and everything goes to the backend
// that swallows it.
TEST(AnalyticsHelperTest, NullBackendGivesAHelperThatSwallowsEverything) {
    // Each configure step is called once, so each gets exercised with a null backend.
    auto helper = AnalyticsHelper::Builder("1.5.1", nullptr)
                      .configureCurrencies({"gold"})
                      .configureItemTypes({"skin"})
                      .configureDimensions01({"a"})
                      .configureDimensions02({"b"})
                      .configureDimensions03({"c"})
                      .build("", "");
    ASSERT_NE(helper, nullptr);
    // The pointer form of dynamic_cast gives null for another type, so this checks which backend
    // was put in place. The calls after it have no expectations; they only have to return.
    EXPECT_NE(dynamic_cast<NullAnalyticsBackend*>(&helper->backend()), nullptr);
    helper->reportEvent("game_over", {{"a", "b"}}, {{"c", 1}}, {{"d", 2.0f}});
    helper->onQuit();
}

TEST(Utf8Test, InvalidBytesBecomeReplacementCharacters) {
    // Replacement goes byte by byte: the two overlong bytes give two replacement characters and
    // the three surrogate bytes give three. The literal with 0xFF is split because the letter b is
    // a hex digit and would otherwise be read as part of the escape.
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "plain"},
        {"Zo\xC3\xAB", "Zo\xC3\xAB"},
        {"\xF0\x9F\x92\xA3", "\xF0\x9F\x92\xA3"}, // four-byte sequence
        {"a\xFF"
         "b",
         "a\xEF\xBF\xBD"
         "b"},                                                    // never valid
        {"\xC3", "\xEF\xBF\xBD"},                                 // cut short
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                 // overlong
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // surrogate
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(toValidUtf8(in), out);
}

} // namespace
