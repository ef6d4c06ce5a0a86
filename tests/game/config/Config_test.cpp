/*
 * Exercises the static Config values and the JSON documents and bot-name files that overwrite
 * them. The fixture gives each test the compiled defaults and two empty temporary folders, one for
 * shipped files and one for cached copies. Tests then apply documents in order of precedence,
 * shipped first and remote or cached after, and read the Config members back. Because those
 * members and the shared FileUtils outlive a test, the fixture resets the one and restores the
 * other's paths. The typed readers are also called directly, and the tuning table is checked row
 * by row by expanding TuningTable.inc.
 */
#include "game/config/Config.h"

#include "engine/platform/FileUtils.h"
#include "game/config/JsonDocument.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cfloat>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <type_traits>

namespace fs = std::filesystem;

namespace {

// Binary mode keeps CR LF pairs and NUL bytes exactly as stored. A file that cannot be opened also
// reads as an empty string.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Opening truncates, so the data replaces the whole file; the stream's destructor flushes it
// before the next Config call reads it.
void writeFile(const fs::path& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary);
    out << data;
}

// The body is pasted in unescaped, so a caller supplies raw members, or deliberately odd ones:
// "x": 1 becomes {"params":{"x": 1}}.
std::string params(const std::string& body) {
    return R"({"params":{)" + body + "}}";
}

// What one typed reader makes of `"key": json`, starting from `start`: the conversions alone,
// before the table's range is applied.
template <typename T, typename Reader>
T readAs(Reader reader, const char* key, const std::string& json, T start) {
    rapidjson::Document doc;
    const std::string text = params("\"" + std::string(key) + "\": " + json);
    EXPECT_TRUE(parseJsonDocument(doc, text)) << text;
    // The reader writes into the by-value copy, so no Config member changes and a refused value
    // comes back as the start that was passed in.
    reader(start, key, doc["params"]);
    return start;
}

// A number's default lies strictly inside a range that is not empty; other kinds have none.
template <typename T> void expectWithinRange(const T& def, const Config::TuningInfo& info) {
    // bool counts as arithmetic in C++, so it is excluded by name and joins text and lists, whose
    // min and max must both be 0.
    if constexpr (std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) {
        EXPECT_LT(info.min, info.max) << info.key;
        // A double holds 32-bit integers and floats exactly, so the cast cannot move a default
        // across a bound. A default equal to a bound passes.
        EXPECT_GE(static_cast<double>(def), info.min) << info.key;
        EXPECT_LE(static_cast<double>(def), info.max) << info.key;
    } else {
        EXPECT_EQ(info.min, 0.0) << info.key;
        EXPECT_EQ(info.max, 0.0) << info.key;
    }
}

// A resource folder and a writable folder of their own, with FileUtils pointed at them.
class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        Config::resetToDefaults();
        // mkdtemp overwrites the six X characters in place, so this must be a writable array, and
        // _root can be taken from it only after the call.
        char pattern[] = "/tmp/zorvo-config-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        _root = pattern;
        _resources = _root / "values";
        _writable = _root / "data";
        fs::create_directories(_resources);
        fs::create_directories(_writable);
        engine::FileUtils& files = engine::FileUtils::shared();
        // Both settings are saved before they are replaced, because FileUtils is one shared object
        // that other tests in the process use too.
        _savedSearchPaths = files.getSearchPaths();
        _savedWritable = files.getWritablePath();
        files.setSearchPaths({_resources.string()});
        files.setWritablePath(_writable.string());
    }
    void TearDown() override {
        engine::FileUtils& files = engine::FileUtils::shared();
        files.setSearchPaths(_savedSearchPaths);
        // Back to the folder the suite ran in: "" would mean the player's own data folder.
        files.setWritablePath(_savedWritable);
        fs::remove_all(_root);
        Config::resetToDefaults();
    }

    // Both folders lie under _root, so removing _root in TearDown clears everything a test wrote.
    fs::path _root, _resources, _writable;
    std::vector<std::string> _savedSearchPaths;
    std::string _savedWritable;
};

TEST_F(ConfigTest, ShippedDefaultsListEveryKeyWithItsCompiledDefault) {
    // This reads the real file from the source tree and bypasses the fixture's folders.
    std::string shipped = readFile(fs::path(ZORVO_SOURCE_DIR) / "resources/values/defaults.json");
    rapidjson::Document doc;
    ASSERT_TRUE(parseJsonDocument(doc, shipped));
    ASSERT_TRUE(doc.IsObject() && doc.HasMember("params"));
    const rapidjson::Value& p = doc["params"];
// The included table expands this macro once per row, so each redefinition runs a different
// statement over the same rows. The #undef is needed before the next definition.
#define ZORVO_TUNING(kind, member, key, def, ...) EXPECT_TRUE(p.HasMember(key)) << key;
#include "game/config/TuningTable.inc"
#undef ZORVO_TUNING
    // With the presence check above, the count exposes a key in the file that no row names. Adding
    // a tuning value means raising this number and the one in the table test below.
    EXPECT_EQ(p.MemberCount(), 72u);

    // Perturb every member, then let the shipped file put each back.
#define ZORVO_TUNING(kind, member, key, def, ...) Config::member = tuning::kind{};
#include "game/config/TuningTable.inc"
#undef ZORVO_TUNING
    // A value that fails to load stays at the zero or empty value set above, which the comparison
    // below catches wherever the default differs from that. Lists must start empty here because
    // loading appends to them.
    Config::applyJSONConfig(shipped);
    // The food the game ships with is tuned so that a new creature grows visibly in its first
    // minute; every other shipped value is the compiled one.
    const std::map<std::string, double> tuned = {
        {"food_per_chunk", 30}, {"food_spawn_amount", 30}, {"food_map_max_value", 8}};
    // The raw JSON number is checked apart from the loaded member, so a failure tells a changed
    // file from a loading problem.
    for (const auto& [key, value] : tuned) {
        ASSERT_TRUE(p.HasMember(key.c_str())) << key;
        EXPECT_EQ(p[key.c_str()].GetDouble(), value) << key;
    }
    EXPECT_EQ(Config::FOOD_PER_CHUNK, 30u);
    EXPECT_EQ(Config::FOOD_SPAWN_AMOUNT, 30u);
    EXPECT_EQ(Config::FOOD_MAP_MAX_VALUE, 8u);
#define ZORVO_TUNING(kind, member, key, def, ...)                                                  \
    if (!tuned.count(key)) {                                                                       \
        EXPECT_EQ(Config::member, tuning::kind(def)) << key;                                       \
    }
#include "game/config/TuningTable.inc"
#undef ZORVO_TUNING
}

TEST_F(ConfigTest, RemoteDocumentOverridesShippedDefaultsKeyByKey) {
    writeFile(_resources / "defaults.json",
              params(R"("map_radius": 8000, "update_bad_versions": [3], "rate_us_enabled": true,
                        "bomb_rps": 90, "update_target_app_id": "first")"));
    // For a number key a wrong kind is ignored, but the 1 given to rate_us_enabled switches off
    // the true that the shipped file set.
    std::string remote = params(R"("update_bad_versions": [4], "rate_us_enabled": 1,
        "bomb_rps": 120, "ai_evade_lerp_min": 0.25, "ai_evade_lerp_max": 7.5, "unknown": 5)");

    // Call order is precedence. Swapped, the shipped 90 would overwrite the remote bomb_rps of
    // 120, and the version list would read 4, 3.
    Config::applyConfig("defaults.json");
    Config::applyParseConfig(remote);

    EXPECT_EQ(Config::MAP_RADIUS, 8000u);                             // absent remotely: kept
    EXPECT_EQ(Config::UPDATE_BAD_VERSIONS, (std::vector<int>{3, 4})); // lists accumulate
    EXPECT_FALSE(Config::RATE_US_ENABLED);                            // only literal true is true
    EXPECT_EQ(Config::BOMB_RPS, 120.0f);
    EXPECT_EQ(Config::AI_EVADE_LERP_MIN, 0.25f);
    EXPECT_EQ(Config::AI_EVADE_LERP_MAX, 7.5f);
    EXPECT_EQ(Config::UPDATE_TARGET_APP_ID, "first");
    EXPECT_EQ(Config::BASE_MASS, 7234u); // in neither document
    // The cache keeps the remote body byte for byte, including the key Config does not know.
    EXPECT_EQ(readFile(_writable / "cfg.json"), remote);
}

TEST_F(ConfigTest, FailedRequestFallsBackToTheCachedDocument) {
    writeFile(_resources / "defaults.json", params(R"("map_radius": 8000, "base_speed": 150)"));

    // No cache yet: only the compiled defaults and the shipped file apply.
    Config::applyConfig("defaults.json");
    Config::applyLocalConfig();
    EXPECT_EQ(Config::MAP_RADIUS, 8000u);
    EXPECT_EQ(Config::BASE_SPEED, 150u);

    // This stands in for the body an earlier request would have cached. It names only map_radius,
    // so base_speed must still come from the shipped file.
    writeFile(_writable / "cfg.json", params(R"("map_radius": 9000)"));
    // Without the reset, the 150 from the first half would linger and prove nothing about the
    // second load.
    Config::resetToDefaults();
    Config::applyConfig("defaults.json");
    Config::applyLocalConfig();
    EXPECT_EQ(Config::MAP_RADIUS, 9000u);
    EXPECT_EQ(Config::BASE_SPEED, 150u);
}

TEST_F(ConfigTest, BrokenRemoteBodyIsCachedVerbatimAndAppliesNothingThenOrLater) {
    // The body is cached whether or not it parses, so the later applyLocalConfig call must cope
    // with reading the same unusable text.
    Config::applyParseConfig("<html>502 Bad Gateway</html>");
    EXPECT_EQ(readFile(_writable / "cfg.json"), "<html>502 Bad Gateway</html>");
    Config::applyLocalConfig();
    EXPECT_EQ(Config::MAP_RADIUS, 10000u);
}

TEST_F(ConfigTest, MissingFilesApplyNothing) {
    Config::applyConfig("defaults.json");
    Config::applyConfig("no_such_file.json");
    Config::applyLocalConfig();
    EXPECT_EQ(Config::MAP_RADIUS, 10000u);
    EXPECT_TRUE(Config::UPDATE_BAD_VERSIONS.empty());
}

// Documents that must apply nothing, hostile ones included.
TEST_F(ConfigTest, DocumentsOfTheWrongShapeApplyNothing) {
    // A parser that recurses would need a stack frame for each of these 200000 brackets, so depth
    // has to be bounded.
    const std::string deep(200000, '[');
    // These brackets balance, so only the depth can refuse this document: 300 arrays inside two
    // objects make 302 levels.
    const std::string deepInParams = R"({"map_radius": 1, "params":{"map_radius": 1, "x": )" +
                                     std::string(300, '[') + std::string(300, ']') + "}}";
    // 1e400 is beyond a double and fails the whole document, not just its key. The text after the
    // NUL matters because a parser stopping there would accept the complete object before it.
    const std::string cases[] = {
        "",
        "not json",
        R"([{"params":{"map_radius": 1}}])",
        R"({"map_radius": 1})",
        R"({"params": [{"map_radius": 1}]})",
        R"({"params": "map_radius=1"})",
        R"({"params": {"map_radius": 1}} trailing)",
        R"({"params": {"map_radius": 1e400}})",
        R"({"params": {"map_radius": 1, "bad": "\ud800"  )",
        R"({"params": {"map_radius": 1, "text": "unterminated)",
        params(R"("map_radius": 1)") + '\0' + "garbage",
        deep,
        deepInParams,
    };
    for (const std::string& doc : cases) {
        Config::applyJSONConfig(doc);
        // Cutting the text to 60 characters keeps a failure on the bracket-filled cases readable.
        EXPECT_EQ(Config::MAP_RADIUS, 10000u) << doc.substr(0, 60);
    }
}

TEST_F(ConfigTest, NestingWellWithinTheLimitStillApplies) {
    // With the two enclosing objects this is 102 levels, so the limit lies somewhere from there to
    // below the 302 refused above.
    std::string nested = std::string(100, '[') + std::string(100, ']');
    Config::applyJSONConfig(params(R"("x": )" + nested + R"(, "map_radius": 1230)"));
    EXPECT_EQ(Config::MAP_RADIUS, 1230u);
    // Brackets inside strings are text, not nesting.
    Config::applyJSONConfig(
        params(R"("x": ")" + std::string(5000, '[') + R"(", "map_radius": 7000)"));
    // The string holds 5000 brackets, far more than the refused depth, so a depth count has to
    // skip string contents.
    EXPECT_EQ(Config::MAP_RADIUS, 7000u);
}

struct KindCase {
    const char* json; // value of the key under test
    // This is the value the key must end up with, not whether the input was recognised: a literal
    // false is valid and still has false here.
    bool applies;
};

// u32 key "base_size" (default 32): whole values in range only.
TEST_F(ConfigTest, UnsignedKeysTakeWholeValuesInRangeAndKeepTheRest) {
    // 64.0 and 1e3 are written as floating-point numbers but have whole values, so they convert;
    // 4294967295 is the largest uint32_t.
    const std::pair<const char*, uint32_t> accepted[] = {
        {"0", 0u}, {"64", 64u}, {"4294967295", 4294967295u}, {"64.0", 64u}, {"1e3", 1000u}};
    for (auto [json, expected] : accepted)
        EXPECT_EQ(readAs(&Config::getUIntConfig, "base_size", json, 32u), expected) << json;
    // A plain cast would turn 2.5 into 2 and -0.5 into 0. The last entry is 2 to the 64th, too
    // large even for a 64-bit integer.
    const char* kept[] = {
        "-1", "4294967296",          "2.5", "1e30", "-0.5", R"("64")", "true", "null", "[64]",
        "{}", "18446744073709551616"};
    for (const char* json : kept)
        EXPECT_EQ(readAs(&Config::getUIntConfig, "base_size", json, 32u), 32u) << json;
}

// i32 key "ai_food_max" (default 300).
TEST_F(ConfigTest, SignedKeysTakeWholeValuesInRangeAndKeepTheRest) {
    const std::pair<const char*, int32_t> accepted[] = {
        {"-5", -5}, {"2147483647", 2147483647}, {"-2147483648", INT32_MIN}, {"-7.0", -7}};
    for (auto [json, expected] : accepted)
        EXPECT_EQ(readAs(&Config::getIntConfig, "ai_food_max", json, int32_t{300}), expected)
            << json;
    // The first two lie one step outside the int32_t limits accepted above.
    const char* kept[] = {"2147483648", "-2147483649", "0.5", R"("1")", "false", "null"};
    for (const char* json : kept)
        EXPECT_EQ(readAs(&Config::getIntConfig, "ai_food_max", json, int32_t{300}), 300) << json;
}

// f32 key "bomb_rps" (default 200).
TEST_F(ConfigTest, FloatKeysTakeAnyNumberWithinTheFloatRange) {
    // Whole numbers are taken as well, even 4294967296, which no 32-bit integer holds but a float
    // represents exactly.
    const std::pair<const char*, float> accepted[] = {{"3", 3.0f},
                                                      {"-2.5", -2.5f},
                                                      {"0.66", 0.66f},
                                                      {"1e38", 1e38f},
                                                      {"4294967296", 4294967296.0f}};
    for (auto [json, expected] : accepted)
        EXPECT_EQ(readAs(&Config::getFloatConfig, "bomb_rps", json, 200.0f), expected) << json;
    // 1e39 is a valid double but exceeds the largest float, about 3.4e38.
    const char* kept[] = {"1e39", "-1e300", R"("1.5")", "true", "null", "[1]"};
    for (const char* json : kept)
        EXPECT_EQ(readAs(&Config::getFloatConfig, "bomb_rps", json, 200.0f), 200.0f) << json;
}

// Each value has a range that keeps what it sizes working: a document's value outside it is
// refused with one line on stderr, and the value the earlier sources gave stays.
TEST_F(ConfigTest, OutOfRangeValuesAreRefusedAndTheEarlierValueKept) {
    struct Case {
        const char* body;
        const char* key;
        bool taken;
    };
    // Neighbouring rows pin both sides of a limit: 30000 is taken and 30001 refused, 96 taken and
    // 97 refused, so the upper limits are inclusive.
    const Case cases[] = {
        {R"("map_radius": 10000000)", "map_radius", false}, // the grid would not fit in memory
        {R"("map_radius": 2000000)", "map_radius", false},  // a quarter second to build it
        {R"("map_radius": 30000)", "map_radius", true},     // coordinates travel in 16 bits
        {R"("map_radius": 30001)", "map_radius", false},
        {R"("food_map_max_value": 0)", "food_map_max_value", false}, // a modulus
        {R"("mass_food_drop": 0)", "mass_food_drop", false},         // a divisor
        {R"("bomb_max_count": 0)", "bomb_max_count", false},
        {R"("base_size": 96)", "base_size", true},
        {R"("base_size": 97)", "base_size", false}, // the least arena must hold a creature
        {R"("respawn_mass_kept": 1.5)", "respawn_mass_kept", false},
        {R"("bomb_det_speed": -1000)", "bomb_det_speed", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // Resetting for each row keeps a value taken by one case from counting as the earlier
        // value of the next.
        Config::resetToDefaults();
        Config::applyJSONConfig(params(R"("map_radius": 8000)")); // an earlier source
        ::testing::internal::CaptureStderr();
        const uint32_t radius = Config::MAP_RADIUS;
        Config::applyJSONConfig(params(c.body));
        // This also ends the capture, which each pass must do because GoogleTest allows only one
        // stderr capture at a time.
        const std::string said = ::testing::internal::GetCapturedStderr();
        if (c.taken) {
            EXPECT_EQ(said, "");
        } else {
            // Searching for the key with its quotes keeps a longer key that merely contains it
            // from matching.
            EXPECT_NE(said.find(std::string("\"") + c.key + "\""), std::string::npos) << said;
            EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        }
        if (std::string(c.key) == "map_radius") {
            // The radius starts at 8000, so for 30000 both sides are false, and for 30001 both are
            // true because 8000 stays.
            EXPECT_EQ(Config::MAP_RADIUS == radius, !c.taken) << Config::MAP_RADIUS;
        }
        EXPECT_EQ(Config::FOOD_MAP_MAX_VALUE, 5u) << "no case sets it within its range";
    }
    EXPECT_EQ(Config::MAP_RADIUS, 8000u) << "the earlier source's value stays";
}

// Every row of the table says what it does, and its default lies within its range.
TEST_F(ConfigTest, EveryTuningValueHasARangeHoldingItsDefaultAndADescription) {
    const std::vector<Config::TuningInfo>& table = Config::tuningTable();
    // A fatal check, so a table of the wrong size ends the test before the rows below index into
    // it.
    ASSERT_EQ(table.size(), 72u);
    // The counter advances with each expanded row, so tuningTable() must list its entries in the
    // same order as TuningTable.inc.
    size_t row = 0;
#define ZORVO_TUNING(kind, member, name, def, ...)                                                 \
    {                                                                                              \
        const Config::TuningInfo& info = table[row++];                                             \
        EXPECT_STREQ(info.key, name);                                                              \
        EXPECT_GT(std::string(info.help).size(), 8u) << name;                                      \
        EXPECT_LE(info.min, info.max) << name;                                                     \
        expectWithinRange(tuning::kind(def), info);                                                \
    }
#include "game/config/TuningTable.inc"
#undef ZORVO_TUNING
}

TEST_F(ConfigTest, BoolKeysAreTrueOnlyForTheLiteralTrue) {
    const KindCase cases[] = {{"true", true},       {"false", false}, {"1", false},
                              {R"("true")", false}, {"null", false},  {"[]", false},
                              {"{}", false},        {"0.0", false}};
    for (const KindCase& c : cases) {
        // Starting from the opposite of the expected result proves a write took place: for null
        // the member begins true and must become false.
        Config::RATE_US_ENABLED = !c.applies;
        Config::applyJSONConfig(params(std::string(R"("rate_us_enabled": )") + c.json));
        EXPECT_EQ(Config::RATE_US_ENABLED, c.applies) << c.json;
    }
}

TEST_F(ConfigTest, TextKeysTakeStringsWholeAndIgnoreOtherKinds) {
    Config::applyJSONConfig(params(R"("update_change_log": "a\u0000b")"));
    // The explicit length of 3 is needed because a string built from the bare literal would end at
    // the embedded NUL, after "a".
    EXPECT_EQ(Config::UPDATE_CHANGE_LOG, std::string("a\0b", 3));
    // Unlike a bool key, a text key given another kind keeps its earlier value.
    for (const char* json : {"5", "true", "null", R"(["x"])", R"({"x":"y"})"}) {
        Config::applyJSONConfig(params(std::string(R"("update_change_log": )") + json));
        EXPECT_EQ(Config::UPDATE_CHANGE_LOG, std::string("a\0b", 3)) << json;
    }
}

TEST_F(ConfigTest, ListKeyAppendsConvertibleElementsAndIgnoresNonArrays) {
    Config::applyJSONConfig(
        params(R"("update_bad_versions": [1, "2", 2.5, 7.0, 4294967296, -3, null, [4]])"));
    // Elements are judged one by one: "2", 2.5, 4294967296, null and [4] are skipped without
    // costing the list its 1, 7 and -3.
    EXPECT_EQ(Config::UPDATE_BAD_VERSIONS, (std::vector<int>{1, 7, -3}));
    for (const char* json : {"3", R"("3")", R"({"0": 3})", "null"}) {
        Config::applyJSONConfig(params(std::string(R"("update_bad_versions": )") + json));
        EXPECT_EQ(Config::UPDATE_BAD_VERSIONS, (std::vector<int>{1, 7, -3})) << json;
    }
}

TEST_F(ConfigTest, ReadersLeaveTheDestinationAloneWithoutAnObject) {
    rapidjson::Document notObject;
    // RapidJSON's member lookup requires an object, so a reader has to check the kind before it
    // searches for its key.
    notObject.SetArray();
    uint32_t u = 5;
    Config::getUIntConfig(u, "map_radius", notObject);
    std::vector<int32_t> list{1};
    Config::getArrayConfig(list, "update_bad_versions", notObject);
    EXPECT_EQ(u, 5u);
    EXPECT_EQ(list, (std::vector<int32_t>{1}));
}

TEST_F(ConfigTest, ResetRestoresCompiledDefaultsAndEmptiesTheLists) {
    Config::applyJSONConfig(params(R"("map_radius": 1, "update_bad_versions": [1])"));
    Config::BOT_NAMES = {"a"};
    // Lists grow with each source applied, so without this emptying a reload would add the same
    // entries again.
    Config::resetToDefaults();
    EXPECT_EQ(Config::MAP_RADIUS, 10000u);
    EXPECT_TRUE(Config::UPDATE_BAD_VERSIONS.empty());
    EXPECT_TRUE(Config::BOT_NAMES.empty());
}

TEST_F(ConfigTest, BotNamesComeFromTheCacheElseTheShippedCopyAndAppend) {
    Config::BOT_NAMES = {"kept"};
    Config::readFromBotNamesFile(); // neither file: nothing added
    EXPECT_EQ(Config::BOT_NAMES, (std::vector<std::string>{"kept"}));

    writeFile(_resources / "bot_names.txt", "Shipped1\r\nShipped2\r\n");
    Config::readFromBotNamesFile();
    EXPECT_EQ(Config::BOT_NAMES, (std::vector<std::string>{"kept", "Shipped1", "Shipped2"}));

    // The shipped file is still in place, so a result of Cached alone shows that the two files are
    // alternatives and are not merged.
    writeFile(_writable / "bot_names.txt", "Cached\r\n");
    // Reading appends, so the names from the first read have to be cleared for the comparison to
    // show the second read alone.
    Config::BOT_NAMES.clear();
    Config::readFromBotNamesFile();
    EXPECT_EQ(Config::BOT_NAMES, (std::vector<std::string>{"Cached"}));
}

TEST_F(ConfigTest, WritingBotNamesReplacesTheCacheWithCrLfLines) {
    writeFile(_writable / "bot_names.txt", "old\r\nnames\r\n");
    Config::BOT_NAMES = {"Ann", "", "Bo b"};
    Config::writeToBotNamesFile();
    EXPECT_EQ(readFile(_writable / "bot_names.txt"), "Ann\r\n\r\nBo b\r\n");

    Config::BOT_NAMES.clear();
    // Writing no names must still truncate the file; skipping the write would leave the three
    // lines from above to be read back.
    Config::writeToBotNamesFile();
    EXPECT_EQ(readFile(_writable / "bot_names.txt"), "");
    Config::readFromBotNamesFile(); // an empty cache holds no names, not one empty name
    EXPECT_TRUE(Config::BOT_NAMES.empty());
}

} // namespace
