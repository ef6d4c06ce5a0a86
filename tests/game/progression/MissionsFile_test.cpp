/*
 * Checks how the missions document becomes a catalogue, from the wording of one description up to
 * a whole start-up. describe() turns a text into requirement bits, a goal, a required skin and the
 * text shown, looking up {id} placeholders in the catalogue it is given. parse() fills a manager
 * from a document and returns whether it was read, with a line for each damaged entry. creditDay()
 * adds the daily progress and moves a time kept in the settings store, and load() joins both
 * steps, so a document that cannot be read must leave that time alone.
 */
#include "tests/game/progression/ProgressFixture.h"

#include "engine/platform/FileUtils.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

namespace {

using Ids = std::vector<int32_t>;
// Both are flags added to the kind of event. T keeps progress through the reset before each match;
// W makes a report count only for the required skin.
constexpr int32_t T = Requirements::TOTAL;
constexpr int32_t W = Requirements::WITH_SKIN;

class MissionsFileTest : public ProgressTest {
protected:
    // Fills the fixture's own manager. The last argument is the name that the problem lines start
    // with.
    MissionsFile::Outcome parse(const std::string& text) {
        return MissionsFile::parse(text, *missions, "fixture.json");
    }
    // Every mission of the catalogue by skin id, in tab and push order.
    Ids catalogueIds() const {
        Ids ids;
        for (const auto& tab : missions->getTabs())
            for (const Mission& m : tab.second) ids.push_back(m.skin.id);
        return ids;
    }
};

// A skin object of an ordinary tab with the look fields filled in.
std::string skinJson(int id, const std::string& name, const std::string& description = "",
                     const std::string& extra = "") {
    // The pieces are joined without escaping, so name and description must hold no quotes or
    // backslashes. The extra text goes in just before the closing brace and has to bring its own
    // leading comma.
    std::string json = R"({"id":)" + std::to_string(id) + R"(,"name":")" + name + R"(")";
    // An empty description leaves the key out altogether, which is what marks a skin as free.
    if (!description.empty()) json += R"(,"description":")" + description + R"(")";
    json += R"(,"path":"s.json","frame":")" + name + R"(.png","foot":"foot.png")";
    return json + extra + "}";
}

} // namespace

TEST_F(MissionsFileTest, DescriptionsGiveRequirementsGoalAndTheTextThePlayerReads) {
    // Panda stands second because an unknown id falls back to the first mission: {4} giving
    // "Panda" therefore proves a real lookup, where "Koala" could also be the fallback.
    missions->push("Tab", mission(2, "Play 5 games", "Koala"));
    missions->push("Tab", mission(4, "Play 6 games", "Panda"));

    struct Case {
        const char* description;
        int32_t requirements;
        int32_t goal;
        int32_t requiredSkin;
        const char* shown; // null: unchanged
    };
    // The goal is the first number of the text, with thousands commas dropped, so "10,000" gives
    // 10000. Minutes become seconds, 3 * 60 = 180, while 90 seconds stays 90. Sharing has a goal
    // of 1 whatever number the text names. Keywords match in any letter case, as "VIDEO" shows,
    // and spaces inside the braces are accepted.
    const Case cases[] = {
        {"Survive 3 minutes", Requirements::SURVIVE, 180, 0, nullptr},
        {"Survive 90 seconds in one match", Requirements::SURVIVE, 90, 0, nullptr},
        {"Score 10,000 points in one game", Requirements::SCORE, 10000, 0, nullptr},
        {"Share the game 5 times", Requirements::SHARE, 1, 0, nullptr},
        {"Watch 5 ads", T | Requirements::AD | W, 5, 9, nullptr},
        {"Watch a VIDEO", T | Requirements::AD | W, 0, 9, nullptr},
        {"Play 7 days in a row", 1029, 7, 0, nullptr},
        {"Play 30 days", T | Requirements::DAY, 30, 0, nullptr},
        {"Play 50 games", T | Requirements::GAMES, 50, 0, nullptr},
        {"Eat 50 pieces of food in total", T | Requirements::FOOD, 50, 0, nullptr},
        {"Escape 3 eggs", Requirements::EVADE, 3, 0, nullptr},
        // "evade" holds "ad": such a mission is earned with videos watched for it.
        {"Evade +4 bombs", Requirements::EVADE | T | Requirements::AD | W, 4, 9, nullptr},
        {"Drop 20 eggs", Requirements::DROP, 20, 0, nullptr},
        {"Kill 10 players with {4}", Requirements::KILL | W, 10, 4, "Kill 10 players with Panda"},
        {"Play 3 games in a row with { 2 }", T | Requirements::GAMES | Requirements::ROW | W, 3, 2,
         "Play 3 games in a row with Koala"},
        // Plain substrings: "ad" inside "shadow", "row" inside "throw".
        {"Hide in the shadows", T | Requirements::AD | W, 0, 9, nullptr},
        {"Throw 3 eggs", Requirements::ROW, 3, 0, nullptr},
        {"Have fun", 0, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        Mission m;
        // The id has to be set before describe() runs: a video mission without a placeholder
        // requires its own skin, which is where the 9 in the table comes from.
        m.skin.id = 9;
        std::string problem;
        MissionsFile::describe(m, c.description, *missions, problem);
        EXPECT_EQ(m.requirements, c.requirements);
        EXPECT_EQ(m.goal, c.goal);
        EXPECT_EQ(m.requiredSkin, c.requiredSkin);
        EXPECT_EQ(m.description, c.shown ? c.shown : c.description);
        EXPECT_EQ(problem, "");
    }
}

TEST_F(MissionsFileTest, PlaceholdersThatCannotBeResolvedAreReported) {
    struct Case {
        const char* description;
        bool emptyCatalogue;
        int32_t requiredSkin;
        const char* shown;
    };
    // The id read from the braces is kept as the required skin even when it is unknown, so the
    // first row holds 77 and not Koala's 2. The text is rewritten only when the brace is closed
    // and the catalogue has a name to offer.
    const Case cases[] = {
        // An unknown id reads as the first skin of the catalogue, like every lookup by id.
        {"Kill 5 players with {77}", false, 77, "Kill 5 players with Koala"},
        {"Kill 5 players with {4", false, 4, "Kill 5 players with {4"},
        {"Kill 5 players with {4}", true, 4, "Kill 5 players with {4}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        // A manager of its own for each row, since the last one needs a catalogue without
        // missions.
        MissionManager catalogue(*store);
        if (!c.emptyCatalogue) catalogue.push("Tab", mission(2, "Play 5 games", "Koala"));
        Mission m;
        std::string problem;
        MissionsFile::describe(m, c.description, catalogue, problem);
        EXPECT_EQ(m.requiredSkin, c.requiredSkin);
        EXPECT_EQ(m.description, c.shown);
        EXPECT_NE(problem, "");
    }
}

TEST_F(MissionsFileTest, FirstIntegerOfAText) {
    // A number may end inside a word, as in "12b" or "12}". One too large for 32 bits is skipped
    // whole, so "9999999999 5" gives 5, and a sign without a digit is passed over. A comma ends
    // the number here: "10,000" gives 10, although describe() reads it as 10000. With no number at
    // all the result is 0.
    const std::pair<const char*, int32_t> cases[] = {
        {"", 0},     {"no number here", 0}, {"a 12b 7", 12}, {"x -3 4", -3}, {"10,000 too", 10},
        {"12}", 12}, {"9999999999 5", 5},   {"-x +y 8", 8},
    };
    for (const auto& [text, number] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(MissionsFile::extractInteger(text), number);
    }
}

TEST_F(MissionsFileTest, ADocumentFillsTabsDefaultLooksPoolAndFreeSkins) {
    const std::string text =
        R"({"tabs":[
        {"name":"Default","order":5,"skins":[
            {"path":"d.json","frame":"d1.png","foot":"f1.png","weight":2,
             "streak":[256,-1,7,"extra entries are ignored"]},
            {"path":"d.json","frame":"d2.png","foot":"f2.png"}]},
        {"name":"Wild","order":2,"skins":[)" +
        skinJson(4, "Panda", "Play 5 games", R"(,"weight":3,"streak":[10,20,30])") +
        R"(]},
        {"name":"Basic","order":1,"unknown":true,"skins":[)" +
        skinJson(1, "Pip") + "," +
        skinJson(5, "Bear", "Kill 3 players with {4}", R"(,"weight":1)") +
        R"(]},
        {"name":"Empty"}]})";
    const MissionsFile::Outcome outcome = parse(text);
    EXPECT_TRUE(outcome.read);
    // Unknown keys, a tab without skins and default looks without id or name are no problems. The
    // streamed text is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(outcome.problems.empty()) << outcome.problems.front();

    const auto& defaults = missions->getDefaultSkins();
    ASSERT_EQ(defaults.size(), 2u);
    EXPECT_EQ(defaults[0].frame, "d1.png");
    EXPECT_EQ(defaults[0].foot, "f1.png");
    EXPECT_EQ(defaults[0].weight, 2);
    // 256 is 0x100, whose low byte is 0, and -1 has all bits set, which gives 255.
    EXPECT_EQ(defaults[0].streak, (engine::Color3B{0, 255, 7})); // low 8 bits
    EXPECT_EQ(defaults[0].id, 0);
    EXPECT_EQ(defaults[0].name, "");
    EXPECT_EQ(defaults[1].streak, (engine::Color3B{0, 0, 0}));

    ASSERT_EQ(missions->getTabs().size(), 3u);
    // Tabs stay in document order. Wild comes before Basic although its "order" of 2 is the higher
    // one; that number is only recorded, to be asked for through getTabOrder().
    EXPECT_EQ(missions->getTabs()[0].first, "Wild");
    EXPECT_EQ(missions->getTabs()[1].first, "Basic");
    EXPECT_EQ(missions->getTabs()[2].first, "Empty");
    EXPECT_TRUE(missions->getTabs()[2].second.empty());
    EXPECT_EQ(missions->getTabOrder("Wild"), 2);
    EXPECT_EQ(missions->getTabOrder("Basic"), 1);
    EXPECT_EQ(missions->getTabOrder("Empty"), 0);
    EXPECT_EQ(missions->getTabOrder().count("Default"), 0u);
    EXPECT_EQ(catalogueIds(), (Ids{4, 1, 5}));
    // Panda's weight 3 gives three entries and Bear's 1 gives one. Pip has no weight and is left
    // out, and the weight 2 of the first default look adds nothing.
    EXPECT_EQ(missions->getSkinPool(), (Ids{4, 4, 4, 5}));

    const Mission* panda = missions->findMission(4);
    ASSERT_NE(panda, nullptr);
    EXPECT_EQ(panda->skin.path, "s.json");
    EXPECT_EQ(panda->skin.frame, "Panda.png");
    EXPECT_EQ(panda->skin.streak, (engine::Color3B{10, 20, 30}));
    EXPECT_EQ(panda->goal, 5);
    const Mission* bear = missions->findMission(5);
    ASSERT_NE(bear, nullptr);
    // The placeholder names a skin from another tab, so the lookup covers the whole catalogue and
    // not just Bear's own tab.
    EXPECT_EQ(bear->description, "Kill 3 players with Panda");
    EXPECT_EQ(bear->requiredSkin, 4);

    // The skin without a description is owned from the start and never announced.
    const Mission* pip = missions->findMission(1);
    ASSERT_NE(pip, nullptr);
    EXPECT_EQ(pip->requirements, 0);
    EXPECT_EQ(pip->description, "");
    EXPECT_EQ(missions->getUnlocked(), Ids{1});
    EXPECT_TRUE(missions->getUnshown().empty());
}

// The pool holds an id once per unit of weight, so a mistyped weight would otherwise cost
// gigabytes at start-up. Both notes of one skin reach the log.
TEST_F(MissionsFileTest, AWeightAboveTheLimitIsCutAndNamed) {
    const std::string text =
        R"({"tabs":[{"name":"Shop","skins":[)" +
        skinJson(3, "Heavy", "Kill 5 players with {8}", R"(,"weight":2000000000)") + "," +
        skinJson(4, "Light", "", R"(,"weight":1000)") + "]}]}";
    const MissionsFile::Outcome outcome = parse(text);
    // Heavy has two faults but gets one line holding both notes. Light sits exactly on the limit
    // of 1000, which is still allowed and not reported.
    ASSERT_EQ(outcome.problems.size(), 1u);
    EXPECT_NE(outcome.problems[0].find(R"("weight" 2000000000 is above 1000)"), std::string::npos)
        << outcome.problems[0];
    EXPECT_NE(outcome.problems[0].find("{8}"), std::string::npos) << outcome.problems[0];
    ASSERT_NE(missions->findMission(3), nullptr);
    EXPECT_EQ(missions->findMission(3)->skin.weight, MissionsFile::MAX_WEIGHT);
    // Heavy counts with its cut weight, so the pool holds 1000 + 1000 entries.
    EXPECT_EQ(missions->getSkinPool().size(), 2u * MissionsFile::MAX_WEIGHT);
}

TEST_F(MissionsFileTest, UnreadableDocumentsLoadNothingWithOneLineNamingTheFile) {
    struct Case {
        std::string text;
        bool read;
        const char* says;
    };
    // The third text needs its explicit length: the 11 characters of JSON are followed by a zero
    // byte that a plain C string would lose. The brackets in the fourth are balanced, so it is
    // their depth that gets them rejected. The last two count as read because the top level is an
    // object, even without usable tabs.
    const Case cases[] = {
        {"", false, "not valid JSON"},
        {R"({"tabs":[)", false, "not valid JSON"},
        {std::string("{\"tabs\":[]}\0", 12), false, "not valid JSON"},
        {std::string(1000, '[') + std::string(1000, ']'), false, "not valid JSON"},
        {"[1,2]", false, "not a JSON object"},
        {"{}", true, "no \"tabs\" array"},
        {R"({"tabs":{"name":"Basic"}})", true, "no \"tabs\" array"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        MissionManager catalogue(*store);
        const MissionsFile::Outcome outcome =
            MissionsFile::parse(c.text, catalogue, "fixture.json");
        EXPECT_EQ(outcome.read, c.read);
        ASSERT_EQ(outcome.problems.size(), 1u);
        // rfind() with position 0 can match only at the start, so this tests for a prefix.
        EXPECT_EQ(outcome.problems[0].rfind("fixture.json: ", 0), 0u) << outcome.problems[0];
        EXPECT_NE(outcome.problems[0].find(c.says), std::string::npos) << outcome.problems[0];
        EXPECT_EQ(catalogue.getMissionCount(), 0u);
        EXPECT_TRUE(catalogue.getTabs().empty());
    }
}

TEST_F(MissionsFileTest, DamagedEntriesAreSkippedOneLineEachAndTheRestLoads) {
    struct Entry {
        std::string json;
        const char* says; // null: a valid entry
    };
    // In the TextId entry the text begins {"id":0, which puts the digit at offset 6. Replacing
    // that one character with a quoted 5 makes the id a string, a form skinJson() cannot produce
    // itself.
    const Entry skins[] = {
        {skinJson(1, "Good"), nullptr},
        {R"({"id":2,"description":"Play 5 games","path":"s.json","frame":"a","foot":"b"})",
         R"("name" is missing)"},
        {R"({"id":3,"name":"NoPath","frame":"a","foot":"b"})", R"("path" is missing)"},
        {R"({"id":4,"name":"NoFoot","path":"s.json","frame":"a"})", R"("foot" is missing)"},
        {skinJson(0, "TextId", "", "").replace(6, 1, "\"5\""), R"("id" is not an int)"},
        {skinJson(6, "BadWeight", "Play 5 games", R"(,"weight":"3")"), R"("weight" is not)"},
        {skinJson(7, "BadStreak", "", R"(,"streak":[1,"x"])"), R"("streak" entry 2)"},
        {skinJson(8, "StreakObject", "", R"(,"streak":{"r":1})"), R"("streak" is not)"},
        {R"({"id":9,"name":"NumberText","description":5,"path":"s","frame":"a","foot":"b"})",
         R"("description" is not a string)"},
        {R"("just a string")", "is not an object"},
        {skinJson(10, "Fine", "Kill 3 players"), nullptr},
    };
    std::string list;
    for (const Entry& e : skins) list += (list.empty() ? "" : ",") + e.json;
    // The first tab is a bare number and the second has no name. Both are skipped, yet they still
    // count when later entries are numbered.
    const std::string text = R"({"tabs":[
        7,
        {"skins":[]},
        {"name":"Odd","order":"first","skins":"none"},
        {"name":"Default","skins":[{"path":"d.json","frame":"d1.png"},
                                   {"path":"d.json","frame":"d2.png","foot":"f2.png"}]},
        {"name":"Shop","skins":[)" +
                             list + "]}]}";

    const MissionsFile::Outcome outcome = parse(text);
    EXPECT_TRUE(outcome.read);
    // Lines are compared by position, so their order matters: tabs as they stand in the document,
    // and for "Odd" the note on "skins" before the one on "order". Tabs and skins are counted from
    // 1.
    std::vector<std::string> expected = {"tab 1: is not an object", R"(tab 2: "name" is missing)",
                                         R"(tab "Odd": "skins" is not an array)",
                                         R"(tab "Odd": "order" is not an int)",
                                         R"(tab "Default", skin 1: "foot" is missing)"};
    for (size_t i = 0; i < std::size(skins); ++i) {
        // The bar splits an expectation into two fragments that are searched for separately,
        // because the message puts the id and name of the skin between them.
        if (skins[i].says)
            expected.push_back("tab \"Shop\", skin " + std::to_string(i + 1) + "|" + skins[i].says);
    }
    ASSERT_EQ(outcome.problems.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(outcome.problems[i]);
        EXPECT_EQ(outcome.problems[i].rfind("fixture.json: ", 0), 0u);
        std::stringstream parts(expected[i]);
        for (std::string part; std::getline(parts, part, '|');)
            EXPECT_NE(outcome.problems[i].find(part), std::string::npos) << part;
    }
    // The five tab and default lines come first, so index 5 is the first damaged skin of the shop.
    // It has no name to quote and is identified by its id alone.
    EXPECT_NE(outcome.problems[5].find("(id 2)"), std::string::npos); // entries are findable
    EXPECT_NE(outcome.problems[6].find(R"((id 3, "NoPath"))"), std::string::npos);

    EXPECT_EQ(catalogueIds(), (Ids{1, 10}));
    // The look without a foot is dropped; its neighbour in the same tab stays.
    EXPECT_EQ(missions->getDefaultSkins().size(), 1u);
    // "Odd" survives with both of its fields damaged: the order falls back to 0 and the tab is
    // kept, without skins.
    EXPECT_EQ(missions->getTabOrder("Odd"), 0);
    ASSERT_NE(missions->getTab("Odd"), nullptr);
    EXPECT_TRUE(missions->getTab("Odd")->empty());
    // A damaged skin without a description is not handed out as owned.
    EXPECT_EQ(missions->getUnlocked(), Ids{1});
}

namespace {

// One row of the credit table. Times are relative to BASE so that the same rows can run for each
// start time.
struct CreditCase {
    const char* what;
    bool stored;   // whether LAST_TIMESTAMP_MISSION holds BASE
    int64_t now;   // seconds after BASE
    int64_t after; // the stored value afterwards, seconds after BASE
    // Progress afterwards of the in-a-row mission and of the plain days mission.
    int32_t rowProgress, dayProgress;
};

} // namespace

// The same windows in 2023 and after 2038, when Unix seconds no longer fit 32 bits.
TEST_F(MissionsFileTest, TheDailyCreditWindowsAtTheirExactBounds) {
    for (const int64_t BASE : {int64_t{1700000000}, int64_t{4102444800}}) {
        SCOPED_TRACE(BASE);
        // The stored time is when the next credit opens. Up to and including that second nothing
        // happens; within one DAY after it both missions gain 1 and the time moves on by DAY.
        // Later than that, or with no time stored, the row is cleared first, so 3 becomes 0 + 1 =
        // 1, and the new time is now + DAY. At DAY + 1 this gives 2 * DAY + 1.
        constexpr int64_t DAY = MissionsFile::DAY_SECONDS;
        // Both missions start at 3 days.
        const CreditCase cases[] = {
            {"first start ever", false, 0, DAY, 1, 4},
            {"same second", true, 0, 0, 3, 3},
            {"clock set back", true, -100, 0, 3, 3},
            {"just after the stored time", true, 1, DAY, 4, 4},
            {"last second of the window", true, DAY, DAY, 4, 4},
            {"a day missed", true, DAY + 1, 2 * DAY + 1, 1, 4},
            {"weeks later", true, 30 * DAY, 31 * DAY, 1, 4},
        };
        for (const CreditCase& c : cases) {
            SCOPED_TRACE(c.what);
            // The rows share one store, so the time left by the previous row has to go, above all
            // for the row that expects none.
            store->removeKey(MissionsFile::LAST_TIMESTAMP_KEY);
            // Kept as a double because the second BASE exceeds a 32-bit int; a double holds whole
            // seconds of this size exactly.
            if (c.stored)
                store->setDouble(MissionsFile::LAST_TIMESTAMP_KEY, static_cast<double>(BASE));
            MissionManager catalogue(*store);
            catalogue.push("Tab", mission(catalogue, 1, "Play 7 days in a row"));
            catalogue.push("Tab", mission(catalogue, 2, "Play 30 days"));
            // The day is credited wearing no skin, so this one never counts it.
            catalogue.push("Tab", mission(catalogue, 3, "Play 5 days with {1}"));
            // Set again for each row, as the credit of the row before has changed the stored
            // numbers.
            for (int32_t id = 1; id <= 3; ++id) store->setInt("MISSION_" + std::to_string(id), 3);

            MissionsFile::creditDay(catalogue, *store, BASE + c.now);
            EXPECT_EQ(store->getDouble(MissionsFile::LAST_TIMESTAMP_KEY),
                      static_cast<double>(BASE + c.after));
            EXPECT_EQ(catalogue.getProgress(1), c.rowProgress);
            EXPECT_EQ(catalogue.getProgress(2), c.dayProgress);
            EXPECT_EQ(catalogue.getProgress(3), 3);
        }
    }
}

// A time stored as an int by an earlier version still counts.
TEST_F(MissionsFileTest, ADailyCreditStoredAsAnIntIsReadBack) {
    constexpr int64_t BASE = 1700000000;
    // This BASE still fits a 32-bit int, whose limit is 2147483647.
    store->setInt(MissionsFile::LAST_TIMESTAMP_KEY, static_cast<int32_t>(BASE));
    MissionManager catalogue(*store);
    catalogue.push("Tab", mission(catalogue, 1, "Play 7 days in a row"));
    store->setInt("MISSION_1", 3);
    // Ten seconds after the stored time lies inside the window, so 3 becomes 4. Had the int gone
    // unread, this would look like a first start and the row would be back at 1.
    MissionsFile::creditDay(catalogue, *store, BASE + 10);
    EXPECT_EQ(catalogue.getProgress(1), 4) << "within the window: the streak goes on";
}

namespace {

// A resource folder holding nothing but the given missions file (or none), as the only search
// path for the life of the object.
class ResourceFolder {
public:
    // A null pointer means a folder without the file, which is how a missing document is played
    // through.
    explicit ResourceFolder(const std::string* missionsText) {
        // mkdtemp() writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/zorvo-values-XXXXXX";
        EXPECT_NE(mkdtemp(pattern), nullptr);
        _root = pattern;
        // The stream is a temporary that closes at the end of the statement, so the text is on
        // disk before anything loads it.
        if (missionsText) std::ofstream(_root / MissionsFile::FILE_NAME) << *missionsText;
        engine::FileUtils& files = engine::FileUtils::shared();
        // FileUtils is shared by the whole process. The old paths are saved before they are
        // replaced, and the destructor puts them back so that later tests find their resources.
        _saved = files.getSearchPaths();
        files.setSearchPaths({_root.string()});
    }
    ~ResourceFolder() {
        engine::FileUtils::shared().setSearchPaths(_saved);
        std::filesystem::remove_all(_root);
    }

private:
    std::filesystem::path _root;
    std::vector<std::string> _saved;
};

} // namespace

TEST_F(MissionsFileTest, StartUpLoadsCreditsOnceADayAndKeepsTheStreakWhenTheFileIsBroken) {
    constexpr int64_t NOW = 1700000000;
    const std::string good = R"({"tabs":[{"name":"Days","skins":[)" +
                             skinJson(1, "Sunny", "Play 2 days in a row") + "]}]}";
    // Cutting three characters leaves only the bracket that ends the skins list. The tab, the tabs
    // array and the document stay open, so this is not valid JSON.
    const std::string broken = good.substr(0, good.size() - 3);

    struct Start {
        const std::string* file;
        int64_t now;
        bool read;
        int32_t days; // progress of the in-a-row mission afterwards
    };
    // The first start moves the stored time one DAY_SECONDS past NOW, so 60 seconds later nothing
    // is added. NOW + 90000 falls in the next window and makes 1 + 1 = 2, but only because the two
    // failed starts at that same moment left the time untouched. By NOW + 400000 that window has
    // closed and the row begins again at 1.
    const Start starts[] = {
        {&good, NOW, true, 1},
        {&good, NOW + 60, true, 1},       // a second start on the same day
        {nullptr, NOW + 90000, false, 1}, // missing file: the day is not spent
        {&broken, NOW + 90000, false, 1}, // nor with a damaged one
        {&good, NOW + 90000, true, 2},    // the file is back within the next day
        {&good, NOW + 400000, true, 1},   // more than two windows later: the streak restarts
    };
    for (const Start& s : starts) {
        SCOPED_TRACE(s.now - NOW);
        ResourceFolder folder(s.file);
        const MissionsFile::Outcome outcome = MissionsFile::load(*missions, *store, s.now);
        EXPECT_EQ(outcome.read, s.read);
        EXPECT_EQ(outcome.problems.empty(), s.read);
        restart(); // load() flushed: the next start sees everything on disk
        // Pushed by hand, because calling load() again just to look at the progress could credit a
        // day itself.
        push(1, "Play 2 days in a row", "Days");
        EXPECT_EQ(missions->getProgress(1), s.days);
        // Drops the mission pushed above, so that the next load() fills a fresh catalogue.
        restart();
    }
    // Won at the fifth start, when the progress reached 2. The restarted row of the sixth does not
    // take it back.
    EXPECT_EQ(missions->getUnlocked(), Ids{1});
}

TEST_F(MissionsFileTest, TheShippedCatalogueReadsCleanly) {
    // Opened straight from the source tree, so the result does not depend on the search paths.
    const std::filesystem::path values =
        std::filesystem::path(ZORVO_SOURCE_DIR) / "resources/values" / MissionsFile::FILE_NAME;
    std::ifstream in(values);
    ASSERT_TRUE(in) << values;
    std::stringstream text;
    text << in.rdbuf();

    const MissionsFile::Outcome outcome = parse(text.str());
    EXPECT_TRUE(outcome.read);
    // Adds a failure for each line and goes on, so one run lists all the problems of the file.
    for (const std::string& problem : outcome.problems) ADD_FAILURE() << problem;
    EXPECT_GE(missions->getMissionCount(), 20u);
    EXPECT_FALSE(missions->getDefaultSkins().empty());
    EXPECT_FALSE(missions->getSkinPool().empty());

    // Ids are unique, and every sheet the catalogue names ships beside it.
    std::set<int32_t> ids;
    const std::filesystem::path skins = std::filesystem::path(ZORVO_SOURCE_DIR) / "resources/skins";
    for (const auto& tab : missions->getTabs()) {
        for (const Mission& m : tab.second) {
            // insert() reports false for an id already seen. Lookups by id return the earliest
            // match, so a second mission with the same id could not be reached that way.
            EXPECT_TRUE(ids.insert(m.skin.id).second) << "duplicate id " << m.skin.id;
            // 0 is the id carried by the default looks and stands for no particular skin, so a
            // catalogue mission must not use it.
            EXPECT_NE(m.skin.id, 0) << m.skin.name;
            EXPECT_TRUE(std::filesystem::exists(skins / m.skin.path)) << m.skin.path;
        }
    }
    // Default looks are kept outside the tabs, so the loop above does not cover their sheets.
    for (const Skin& s : missions->getDefaultSkins())
        EXPECT_TRUE(std::filesystem::exists(skins / s.path)) << s.path;
}
