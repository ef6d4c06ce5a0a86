/*
 * Checks that SettingsStore keeps typed values in a JSON file and never loses them to a crash, a
 * damaged file or an odd hand edit. The usual pattern is to set values, flush, then open a second
 * store on the same path, so that what is read can only have come from disk. Other tests plant
 * file content first and watch what loading and the next flush make of it. Values live in memory
 * until flush() succeeds, and reload() goes back to what the file holds.
 */
#include "engine/platform/SettingsStore.h"

#include "engine/platform/FileUtils.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <unistd.h>

using engine::SettingsStore;

namespace {

// Gives each test its own folder, so files set aside by one test are never counted by another. No
// file exists at _path until a test writes or flushes one.
class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/zorvo-settings-XXXXXX";
        _dir = ::mkdtemp(pattern);
        _path = _dir + "/settings.json";
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(_dir, ignored);
    }

    // Returns the raw bytes, bypassing the store. A file that cannot be opened reads as an empty
    // string.
    std::string readFile(const std::string& path) const {
        std::ifstream in(path, std::ios::binary);
        std::stringstream out;
        out << in.rdbuf();
        return out.str();
    }
    void writeFile(const std::string& path, const std::string& content) const {
        std::ofstream(path, std::ios::binary) << content;
    }
    // Collects the full paths, not just the names, of files the store has set aside, so that they
    // can be passed straight to readFile.
    std::vector<std::string> corruptCopies() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(_dir)) {
            const std::string name = entry.path().filename().string();
            // rfind with position 0 can match only at the start, which makes it a prefix test.
            if (name.rfind("settings.json.corrupt-", 0) == 0) names.push_back(entry.path());
        }
        return names;
    }

    std::string _dir;
    std::string _path;
};

} // namespace

TEST_F(SettingsStoreTest, ValuesSurviveARestartWithTheirKinds) {
    std::string allBytes;
    // Includes the zero byte and sequences that are not valid UTF-8, neither of which may be cut
    // or altered on the way through JSON text.
    for (int i = 0; i < 256; ++i) allBytes.push_back(static_cast<char>(i));
    {
        // The inner scope destroys this store before the second one opens, standing in for a
        // program restart.
        SettingsStore store(_path);
        EXPECT_FALSE(store.hasKey("USERNAME"));
        store.setString("USERNAME", "Zoë \"the\" \\bomber\\ 💣");
        store.setString("RAW", allBytes);
        store.setString("EMPTY", "");
        store.setInt("PERSONAL_BEST", 1234);
        store.setInt("NEGATIVE", INT_MIN);
        store.setDouble("TIME_INSTALLED", 786543210.123456789);
        store.setDouble("WHOLE", 2.0);
        store.setBool("HAS_RATED", true);
        store.setBool("FALSE", false);
        // The key holds a quote, a line break and a control character, so keys need the same
        // escaping as values.
        store.setString("ke\"y\n\x01", "odd key");
        ASSERT_TRUE(store.flush());
    }
    SettingsStore store(_path);
    EXPECT_EQ(store.getString("USERNAME"), "Zoë \"the\" \\bomber\\ 💣");
    EXPECT_EQ(store.getString("RAW"), allBytes);
    EXPECT_TRUE(store.hasKey("EMPTY"));
    // The default differs from the stored value, so falling back to it for a present key would be
    // noticed. The getBool check on FALSE uses the same trick.
    EXPECT_EQ(store.getString("EMPTY", "default"), "");
    EXPECT_EQ(store.getInt("PERSONAL_BEST"), 1234);
    EXPECT_EQ(store.getInt("NEGATIVE"), INT_MIN);
    EXPECT_EQ(store.getDouble("TIME_INSTALLED"), 786543210.123456789);
    EXPECT_TRUE(store.getBool("HAS_RATED"));
    EXPECT_FALSE(store.getBool("FALSE", true));
    EXPECT_EQ(store.getString("ke\"y\n\x01"), "odd key");
    EXPECT_EQ(store.getDouble("WHOLE"), 2.0);

    // The file is the documented JSON object.
    const std::string text = readFile(_path);
    EXPECT_NE(text.find("\"PERSONAL_BEST\": 1234"), std::string::npos) << text;
    // A whole double keeps its fraction in the file, so it does not come back as an int.
    EXPECT_NE(text.find("\"WHOLE\": 2.0"), std::string::npos) << text;
    EXPECT_NE(text.find("\"HAS_RATED\": true"), std::string::npos) << text;
}

TEST_F(SettingsStoreTest, DoublesComeBackBitForBit) {
    // The fixed seed gives the same values on each run, so a failure can be repeated.
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> seconds(0.0, 2e9);
    // Hard cases for decimal text: fractions with no exact binary form, negative zero, the
    // smallest positive double and the largest finite one.
    std::vector<double> values = {0.1,
                                  1.0 / 3.0,
                                  -0.0,
                                  5e-324,
                                  1.7976931348623157e308,
                                  123456789.98765433,
                                  21024.228416727026};
    for (int i = 0; i < 200; ++i) values.push_back(seconds(random));
    {
        SettingsStore store(_path);
        for (size_t i = 0; i < values.size(); ++i)
            store.setDouble("D" + std::to_string(i), values[i]);
        ASSERT_TRUE(store.flush());
    }
    SettingsStore store(_path);
    for (size_t i = 0; i < values.size(); ++i) {
        // If a key were lost, the NaN default would come back, and its bytes match none of the
        // stored values.
        const double back = store.getDouble("D" + std::to_string(i), NAN);
        // Compares bytes because == treats -0.0 and 0.0 as equal and would miss a lost sign.
        EXPECT_EQ(std::memcmp(&back, &values[i], sizeof back), 0)
            << "D" << i << ": " << values[i] << " came back as " << back;
    }
}

TEST_F(SettingsStoreTest, AbsentKeysAndOtherKindsReadSensibly) {
    SettingsStore store(_path);
    EXPECT_EQ(store.getInt("NOPE"), 0);
    EXPECT_EQ(store.getInt("NOPE", 100), 100);
    EXPECT_EQ(store.getDouble("NOPE"), 0.0);
    EXPECT_FALSE(store.getBool("NOPE"));
    EXPECT_EQ(store.getString("NOPE"), "");
    EXPECT_EQ(store.getString("NOPE", "x"), "x");

    store.setInt("I", 7);
    store.setDouble("D", -2.75);
    // Far beyond the range of int, so reading it as an int below must clamp to INT_MAX instead of
    // overflowing.
    store.setDouble("BIG", 1e12);
    store.setBool("B", true);
    store.setString("S", "42");
    // Numbers and booleans convert into each other: 7 reads as 7.0 and as true, and true reads as
    // 1. Text stands apart in both directions, so a mismatch there returns the caller's default.
    EXPECT_EQ(store.getDouble("I"), 7.0);
    EXPECT_TRUE(store.getBool("I"));
    EXPECT_EQ(store.getInt("D"), -2); // truncates toward zero
    EXPECT_EQ(store.getInt("BIG"), INT_MAX);
    EXPECT_TRUE(store.getBool("D"));
    EXPECT_EQ(store.getInt("B"), 1);
    EXPECT_EQ(store.getDouble("B"), 1.0);
    EXPECT_EQ(store.getInt("S", -1), -1) << "text is not parsed as a number";
    EXPECT_EQ(store.getString("I", "def"), "def");

    // A set replaces the kind; NaN and infinity are refused and the old value stays.
    store.setString("I", "now text");
    EXPECT_EQ(store.getString("I"), "now text");
    store.setDouble("D", NAN);
    store.setDouble("D", INFINITY);
    EXPECT_EQ(store.getDouble("D"), -2.75);

    store.removeKey("I");
    EXPECT_FALSE(store.hasKey("I"));
    // Flushing here puts the removal of "I" on disk. "UNSAVED" is set afterwards, so reload() must
    // drop it while the removal holds.
    ASSERT_TRUE(store.flush());
    store.setInt("UNSAVED", 1);
    store.reload();
    EXPECT_FALSE(store.hasKey("UNSAVED")) << "reload drops what was not flushed";
    EXPECT_FALSE(store.hasKey("I"));
    EXPECT_EQ(store.getDouble("D"), -2.75);
}

TEST_F(SettingsStoreTest, CrashBeforeRenameLeavesTheOldStore) {
    {
        SettingsStore store(_path);
        store.setInt("LIFETIME_KILLS", 10);
        ASSERT_TRUE(store.flush());
    }
    // The next flush died after writing part of its temporary file.
    writeFile(_path + ".tmp-" + std::to_string(::getpid()) + "-99", "{\"LIFETIME_KILLS\": 2");
    SettingsStore store(_path);
    // The half-written file says 2 and the real one 10. Loading must ignore the temporary file and
    // must not treat the store as damaged.
    EXPECT_EQ(store.getInt("LIFETIME_KILLS"), 10);
    EXPECT_TRUE(corruptCopies().empty());

    store.setInt("LIFETIME_KILLS", 11);
    // The leftover must not block later saves either.
    ASSERT_TRUE(store.flush());
    EXPECT_EQ(SettingsStore(_path).getInt("LIFETIME_KILLS"), 11);
}

TEST_F(SettingsStoreTest, UnreadableStoreIsMovedAsideAndDefaultsApply) {
    // Includes an object cut off midway, valid JSON whose top level is an array, and text that is
    // not JSON.
    const std::string broken[] = {"{\"PERSONAL_BEST\": 12", "", "[1, 2]", "not json at all"};
    for (const auto& content : broken) {
        // From the second pass on, this overwrites the good file that the previous pass flushed.
        writeFile(_path, content);
        SettingsStore store(_path);
        EXPECT_FALSE(store.hasKey("PERSONAL_BEST")) << content;
        // The damaged file is already gone from its path before anything is flushed, so a later
        // save cannot overwrite the evidence.
        EXPECT_FALSE(std::filesystem::exists(_path)) << content;

        // The damaged file is kept, byte for byte, under its own name; earlier copies stay.
        bool found = false;
        // Copies from earlier passes are still there, so it is enough that one of them matches.
        for (const auto& copy : corruptCopies()) found = found || readFile(copy) == content;
        EXPECT_TRUE(found) << content;

        store.setInt("PERSONAL_BEST", 5);
        ASSERT_TRUE(store.flush());
        EXPECT_EQ(SettingsStore(_path).getInt("PERSONAL_BEST"), 5);
    }
    // One copy per damaged file: a copy that reused an earlier name would leave fewer.
    EXPECT_EQ(corruptCopies().size(), std::size(broken));
}

TEST_F(SettingsStoreTest, HandEditedEntriesOfOtherKindsSurviveAFlush) {
    writeFile(_path, "{\"LIST\": [1, 2, {\"a\": null}], \"NOTHING\": null, \"HUGE\": 5000000000,"
                     " \"N\": 3}");
    SettingsStore store(_path);
    // No getter can return a list, yet the key counts as present and the entry is carried along.
    // Asking for it as an int gives the default.
    EXPECT_TRUE(store.hasKey("LIST"));
    EXPECT_EQ(store.getInt("LIST", -1), -1);
    EXPECT_EQ(store.getDouble("HUGE"), 5e9);
    store.setInt("N", 4);
    // A null entry can be replaced like any other.
    store.setInt("NOTHING", 1);
    ASSERT_TRUE(store.flush());

    SettingsStore again(_path);
    EXPECT_TRUE(again.hasKey("LIST"));
    EXPECT_EQ(again.getInt("N"), 4);
    EXPECT_EQ(again.getInt("NOTHING"), 1);
    const std::string text = readFile(_path);
    // The planted list had spaces after its commas; it is written back in compact form, with the
    // same content.
    EXPECT_NE(text.find("[1,2,{\"a\":null}]"), std::string::npos) << text;
}

// Such numbers read as infinity, which no flush can write: the next start would find the whole
// file unreadable and move it aside.
TEST_F(SettingsStoreTest, NumbersBeyondTheDoubleRangeNeverSpoilTheFile) {
    // 10e308 is 1e309, above the largest double of about 1.8e308.
    writeFile(_path, "{\"BIG\": 10e308, \"NESTED\": [1, -20e308], \"N\": 3}");
    {
        SettingsStore store(_path);
        // The top-level number stays as an entry but reads as the default, whereas the list
        // containing such a number is dropped whole.
        EXPECT_TRUE(store.hasKey("BIG"));
        EXPECT_EQ(store.getDouble("BIG", -1.0), -1.0);
        EXPECT_FALSE(store.hasKey("NESTED"));
        store.setInt("N", 4);
        ASSERT_TRUE(store.flush());
    }
    SettingsStore again(_path);
    EXPECT_TRUE(corruptCopies().empty());
    EXPECT_EQ(again.getInt("N"), 4);
    EXPECT_TRUE(again.hasKey("BIG"));
    // The number keeps its original spelling through a load and a flush, rather than being clamped
    // or rewritten.
    EXPECT_NE(readFile(_path).find("10e308"), std::string::npos) << readFile(_path);
}

TEST_F(SettingsStoreTest, FlushFailureIsReportedAndKeepsValues) {
    // flush() does not create the missing folder. It returns false, and the value stays readable
    // in memory.
    SettingsStore store(_dir + "/missing-folder/settings.json");
    store.setInt("K", 1);
    EXPECT_FALSE(store.flush());
    EXPECT_EQ(store.getInt("K"), 1);

    SettingsStore nowhere("");
    nowhere.setInt("K", 2);
    EXPECT_FALSE(nowhere.flush());
}

TEST_F(SettingsStoreTest, SharedStoreFollowsSetSharedPath) {
    SettingsStore::setSharedPath(_path);
    SettingsStore::shared().setString("USER_TOKEN", "abc");
    ASSERT_TRUE(SettingsStore::shared().flush());
    EXPECT_EQ(SettingsStore(_path).getString("USER_TOKEN"), "abc");

    const std::string other = _dir + "/other.json";
    SettingsStore::setSharedPath(other);
    // Changing the path must not carry values from the old store into the new one.
    EXPECT_FALSE(SettingsStore::shared().hasKey("USER_TOKEN"));
    SettingsStore::setSharedPath(_path);
    // The token was flushed before the switch, so returning to the first path finds it again.
    EXPECT_EQ(SettingsStore::shared().getString("USER_TOKEN"), "abc");
    EXPECT_EQ(SettingsStore::shared().getFilePath(), _path);
}
