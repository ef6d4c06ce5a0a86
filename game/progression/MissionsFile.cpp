/*
 * Turns the JSON skin catalogue into missions and default looks held by a MissionManager. load
 * finds the file and gives its text to parse, which checks it as JSON and hands the root to a
 * Reader. The Reader walks the tabs in document order: makeSkin reads a skin's look, and for
 * ordinary tabs parseMission and describe add what must be earned. Each mission is pushed before
 * the next is parsed, because a description may name an earlier skin by id. Reasons for failure
 * travel up in a problem string, and the Reader adds the place. Crediting the day comes last, once
 * the missions are there to receive it.
 */
#include "game/progression/MissionsFile.h"

#include "engine/platform/Clock.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/SettingsStore.h"
#include "game/config/JsonDocument.h"
#include "game/progression/MissionManager.h"

#include <cmath>
#include <rapidjson/error/en.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <limits>
#include <utility>

namespace {

// One row of the keyword table. The word must be lower case and free of commas, because it is
// compared with text that searchable has already changed that way. The bits of all matching rows
// are ORed together, so a row may carry several.
struct Keyword {
    const char* word;
    int32_t bits;
};

// Plain substring matches, so "ad" also fires inside "dead" and "day" inside "days": the
// designers write their sentences knowing this.
constexpr Keyword KEYWORDS[] = {
    {"total", Requirements::TOTAL},
    {"{", Requirements::WITH_SKIN},
    {"row", Requirements::ROW},
    {"ad", Requirements::TOTAL | Requirements::AD},
    {"ads", Requirements::TOTAL | Requirements::AD},
    {"video", Requirements::TOTAL | Requirements::AD},
    {"share", Requirements::SHARE},
    {"kill", Requirements::KILL},
    {"survive", Requirements::SURVIVE},
    {"food", Requirements::FOOD},
    {"pieces", Requirements::FOOD},
    {"drop", Requirements::DROP},
    {"escape", Requirements::EVADE},
    {"evade", Requirements::EVADE},
    {"day", Requirements::TOTAL | Requirements::DAY},
    {"games", Requirements::TOTAL | Requirements::GAMES},
    {"score", Requirements::SCORE},
};

constexpr int SECONDS_PER_MINUTE = 60;
// Both the size of the target array in makeSkin and the cap on the entries read from "streak".
// Raising it without adding a target there would leave a null pointer to write through.
constexpr int STREAK_CHANNELS = 3;

// Clamps instead of wrapping, so a huge goal stays huge: 2,000,000,000 minutes become
// 120,000,000,000 seconds and end up as 2,147,483,647, where a plain cast could give a small or
// negative goal.
int32_t saturate(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// The text as the keyword search and the number reader see it: no thousands separators
// (10,000 reads as 10000) and lower case.
std::string searchable(const std::string& description) {
    std::string lowered;
    lowered.reserve(description.size());
    for (char c : description) {
        if (c == ',') continue;
        // tolower is undefined for negative values other than EOF, and bytes of non-ASCII UTF-8
        // text are negative where char is signed, hence the detour through unsigned char.
        lowered.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    return lowered;
}

// An optional member: absent is fine, present it must have the right type.
template <typename Check>
bool optionalMember(const rapidjson::Value& object, const char* key, Check isRightType,
                    const char* expected, std::string& problem) {
    // The value must already be known to be an object, as FindMember requires one. On success the
    // problem string is left untouched.
    auto it = object.FindMember(key);
    if (it == object.MemberEnd() || isRightType(it->value)) return true;
    problem = std::string("\"") + key + "\" is not " + expected;
    return false;
}

bool requiredString(const rapidjson::Value& object, const char* key, std::string& out,
                    std::string& problem) {
    auto it = object.FindMember(key);
    if (it == object.MemberEnd() || !it->value.IsString()) {
        problem = std::string("\"") + key + "\" is missing or not a string";
        return false;
    }
    // Copied by length, because a JSON string may hold an escaped NUL that would cut a C string
    // short. On failure the target keeps its old value.
    out.assign(it->value.GetString(), it->value.GetStringLength());
    return true;
}

// Strict about the JSON type: 5.0 is stored as a double and is refused, and so is a whole number
// that does not fit 32 bits.
bool isInt(const rapidjson::Value& v) {
    return v.IsInt();
}

bool isString(const rapidjson::Value& v) {
    return v.IsString();
}

bool isArray(const rapidjson::Value& v) {
    return v.IsArray();
}

// Walks one document and feeds the catalogue, putting the tab and skin in front of each message.
// It keeps references, so the catalogue, the source name and the outcome must outlive it; parse
// holds it as a local for that reason.
class Reader {
public:
    Reader(MissionManager& missions, const std::string& source, MissionsFile::Outcome& outcome)
        : _missions(missions), _source(source), _outcome(outcome) {}

    void readDocument(const rapidjson::Value& root) {
        auto tabs = root.FindMember("tabs");
        if (tabs == root.MemberEnd() || !tabs->value.IsArray()) {
            complain("", "has no \"tabs\" array; no skins loaded");
            return;
        }
        for (rapidjson::SizeType i = 0; i < tabs->value.Size(); ++i) readTab(tabs->value[i], i + 1);
    }

    // Sends one line both to stderr and to the outcome. An empty entry means the complaint
    // concerns the document as a whole. The line is printed first because the push moves it away.
    void complain(const std::string& entry, const std::string& what) {
        std::string line = _source + ": " + (entry.empty() ? "" : entry + ": ") + what;
        std::fprintf(stderr, "%s\n", line.c_str());
        _outcome.problems.push_back(std::move(line));
    }

private:
    void readTab(const rapidjson::Value& tab, rapidjson::SizeType number) {
        const std::string where = "tab " + std::to_string(number);
        if (!tab.IsObject()) return complain(where, "is not an object; tab skipped");
        std::string name, problem;
        if (!requiredString(tab, "name", name, problem))
            return complain(where, problem + "; tab skipped");
        const std::string tabWhere = "tab \"" + name + "\"";

        // Stays null when the member is absent or of the wrong type. An absent one is accepted
        // silently, a wrong type is reported, and both give an empty tab.
        const rapidjson::Value* skins = nullptr;
        auto it = tab.FindMember("skins");
        if (it != tab.MemberEnd()) {
            if (it->value.IsArray())
                skins = &it->value;
            else
                complain(tabWhere, "\"skins\" is not an array; the tab is empty");
        }

        // The default tab never becomes a tab of the catalogue: its skins go to the separate list
        // of default looks, and an "order" on it is not read.
        if (name == MissionsFile::DEFAULT_TAB) {
            if (skins) readDefaultSkins(*skins, tabWhere);
            return;
        }

        int32_t order = 0;
        if (optionalMember(tab, "order", isInt, "an int", problem)) {
            auto member = tab.FindMember("order");
            if (member != tab.MemberEnd()) order = member->value.GetInt();
        } else {
            complain(tabWhere, problem + "; the tab takes order 0");
        }
        // Registered before the skins are looked at, so a tab with no usable skin still exists in
        // the catalogue.
        _missions.setTabOrder(name, order);
        _missions.addTab(name);
        if (!skins) return;
        for (rapidjson::SizeType i = 0; i < skins->Size(); ++i) {
            const std::string skinWhere = skinEntry(tabWhere, i + 1, (*skins)[i]);
            Mission mission;
            if (!MissionsFile::parseMission((*skins)[i], _missions, mission, problem)) {
                complain(skinWhere, problem + "; skin skipped");
                continue;
            }
            // parseMission clears the string on entry, so text left after a success is a note
            // about this very skin, which is kept all the same.
            if (!problem.empty()) complain(skinWhere, problem);
            _missions.push(name, mission);
        }
    }

    void readDefaultSkins(const rapidjson::Value& skins, const std::string& tabWhere) {
        for (rapidjson::SizeType i = 0; i < skins.Size(); ++i) {
            Skin skin;
            std::string problem;
            if (!skins[i].IsObject()) {
                complain(skinEntry(tabWhere, i + 1, skins[i]), "is not an object; skin skipped");
            } else if (!MissionsFile::makeSkin(skins[i], Skin{}, skin, problem)) {
                complain(skinEntry(tabWhere, i + 1, skins[i]), problem + "; skin skipped");
            } else {
                _missions.pushDefaultSkin(skin);
            }
        }
    }

    // "tab "Basic", skin 3 (id 7, "Chomp")": enough for a designer to find the entry.
    static std::string skinEntry(const std::string& tabWhere, rapidjson::SizeType number,
                                 const rapidjson::Value& skin) {
        // Reads the raw JSON rather than a parsed Skin, since it also describes entries that
        // failed to parse. An id or name of the wrong type is left out of the text.
        std::string entry = tabWhere + ", skin " + std::to_string(number);
        if (!skin.IsObject()) return entry;
        std::string details;
        auto id = skin.FindMember("id");
        if (id != skin.MemberEnd() && id->value.IsInt())
            details = "id " + std::to_string(id->value.GetInt());
        auto name = skin.FindMember("name");
        if (name != skin.MemberEnd() && name->value.IsString())
            details +=
                (details.empty() ? "\"" : ", \"") + std::string(name->value.GetString()) + "\"";
        return details.empty() ? entry : entry + " (" + details + ")";
    }

    MissionManager& _missions;
    const std::string& _source;
    MissionsFile::Outcome& _outcome;
};

} // namespace

MissionsFile::Outcome MissionsFile::load(MissionManager& missions, engine::SettingsStore& store,
                                         int64_t nowUnixSeconds) {
    Outcome outcome;
    const std::string path = engine::FileUtils::shared().fullPathForFilename(FILE_NAME);
    if (path.empty()) {
        const std::string line =
            std::string(FILE_NAME) + ": not found in the resource folders; no skins loaded";
        std::fprintf(stderr, "%s\n", line.c_str());
        outcome.problems.push_back(line);
    } else {
        // The full path serves as the source name, so messages show which of the search folders
        // the file came from.
        outcome = parse(engine::FileUtils::shared().getStringFromFile(path), missions, path);
    }
    // Must follow parse: the day is reported to the missions in the catalogue, and before parsing
    // the file's missions would not be there to count it.
    if (outcome.read) creditDay(missions, store, nowUnixSeconds);
    store.flush();
    return outcome;
}

MissionsFile::Outcome MissionsFile::load() {
    return load(MissionManager::instance(), engine::SettingsStore::shared(),
                engine::clock::unixSeconds());
}

MissionsFile::Outcome MissionsFile::parse(std::string_view text, MissionManager& missions,
                                          const std::string& source) {
    Outcome outcome;
    Reader reader(missions, source, outcome);
    rapidjson::Document doc;
    // The shared reader refuses NUL bytes and absurd nesting, but says nothing about where a
    // plain syntax error sits; a designer editing the file wants that offset.
    if (text.find('\0') != std::string_view::npos || !jsonNestingWithin(text)) {
        // RapidJSON takes a NUL for the end of the input, so text after one could vanish without
        // an error, and its default parser recurses once per nesting level, so deep nesting could
        // exhaust the stack.
        reader.complain("", "is not valid JSON (NUL byte or nesting too deep); no skins loaded");
        return outcome;
    }
    // The length is passed because a string_view need not end in a NUL.
    doc.Parse(text.data(), text.size());
    if (doc.HasParseError()) {
        std::string why = rapidjson::GetParseError_En(doc.GetParseError());
        if (!why.empty() && why.back() == '.') why.pop_back();
        reader.complain("", "is not valid JSON at byte " + std::to_string(doc.GetErrorOffset()) +
                                " (" + why + "); no skins loaded");
        return outcome;
    }
    if (!doc.IsObject()) {
        reader.complain("", "is not a JSON object; no skins loaded");
        return outcome;
    }
    // Set before the entries are read: a JSON object without a "tabs" array still counts as read,
    // and load then credits the day.
    outcome.read = true;
    reader.readDocument(doc);
    return outcome;
}

bool MissionsFile::parseMission(const rapidjson::Value& object, MissionManager& missions,
                                Mission& mission, std::string& problem) {
    // Cleared here because callers reuse one string for many skins and take leftover text for a
    // note.
    problem.clear();
    if (!object.IsObject()) {
        problem = "is not an object";
        return false;
    }
    Skin start;
    std::string name;
    if (!optionalMember(object, "id", isInt, "an int", problem) ||
        !requiredString(object, "name", name, problem) ||
        !optionalMember(object, "description", isString, "a string", problem)) {
        return false;
    }
    auto id = object.FindMember("id");
    start.id = id == object.MemberEnd() ? 0 : id->value.GetInt();
    start.name = std::move(name);
    Skin skin;
    // The last step that can fail. The mission and the catalogue are touched after it, which is
    // what leaves both unchanged on a false return.
    if (!makeSkin(object, start, skin, problem)) return false;

    mission = Mission{};
    mission.skin = std::move(skin);
    auto description = object.FindMember("description");
    if (description == object.MemberEnd()) {
        // Nothing to earn: owned from the first start, and never announced.
        missions.completeMission(mission.skin.id, false);
        return true;
    }
    std::string note;
    describe(mission,
             std::string(description->value.GetString(), description->value.GetStringLength()),
             missions, note);
    // makeSkin may already have left a note about a cut weight; both notes are kept, joined by a
    // semicolon.
    if (!note.empty()) problem = problem.empty() ? note : problem + "; " + note;
    return true;
}

void MissionsFile::describe(Mission& mission, const std::string& description,
                            const MissionManager& missions, std::string& problem) {
    std::string shown = description;
    const std::string lowered = searchable(description);
    // Held in 64 bits so that multiplying by 60 below cannot overflow. With "Kill 5 as {3}" the
    // goal is 5, since the word "{3}" does not start with a digit, and the requirements are KILL |
    // WITH_SKIN, 32 + 2 = 34.
    int64_t goal = extractInteger(lowered);
    mission.requirements = keywordBits(lowered);

    if ((mission.requirements & Requirements::SURVIVE) &&
        lowered.find("minutes") != std::string::npos) {
        goal *= SECONDS_PER_MINUTE; // progress of survival missions is counted in seconds
    }
    // One share completes the mission, whatever number the sentence contains.
    if (mission.requirements & Requirements::SHARE) goal = 1;
    mission.goal = saturate(goal);

    if (mission.requirements & Requirements::WITH_SKIN) {
        // Searched in the original text, not the lowered one: dropped commas shift positions
        // there, and the replacement below needs offsets into the text the player sees.
        const size_t open = shown.find('{');
        const size_t close = shown.find('}', open);
        if (close == std::string::npos) {
            // The id is still read from what follows the brace, so the skin requirement holds even
            // though the text cannot be filled in.
            mission.requiredSkin = extractInteger(std::string_view(shown).substr(open + 1));
            problem = "\"{\" without a closing \"}\"; the text is shown as written";
        } else {
            mission.requiredSkin =
                extractInteger(std::string_view(shown).substr(open + 1, close - open));
            const Mission* named = missions.findBySkinId(mission.requiredSkin);
            if (!named) {
                problem = "no skin stands before {" + std::to_string(mission.requiredSkin) +
                          "}; the text is shown as written";
            } else {
                // The lookup can return a mission with a different id, so a non-null result alone
                // does not prove a match.
                if (named->skin.id != mission.requiredSkin) {
                    problem = "no earlier skin has id " + std::to_string(mission.requiredSkin) +
                              "; the first skin's name is shown in its place";
                }
                // The length covers both braces: in "Kill 5 as {3}" they stand at 10 and 12, so
                // three characters give way to the name.
                shown.replace(open, close - open + 1, named->skin.name);
            }
        }
    }
    // A video counts only for the skin it was watched for.
    if (mission.requirements & Requirements::AD) {
        // Comes after the placeholder step on purpose, so the mission's own id replaces one read
        // from braces. SkinsView reports a finished video with the id of the skin it was watched
        // for, which is what this id has to match.
        mission.requirements |= Requirements::WITH_SKIN;
        mission.requiredSkin = mission.skin.id;
    }
    mission.description = std::move(shown);
}

bool MissionsFile::makeSkin(const rapidjson::Value& object, const Skin& start, Skin& skin,
                            std::string& problem) {
    // Filled as a copy and moved out at the end, so the caller's skin is unchanged on failure. The
    // object must already be checked to be one.
    Skin made = start;
    if (!requiredString(object, "path", made.path, problem) ||
        !requiredString(object, "frame", made.frame, problem) ||
        !requiredString(object, "foot", made.foot, problem) ||
        !optionalMember(object, "weight", isInt, "an int", problem) ||
        !optionalMember(object, "streak", isArray, "an array", problem)) {
        return false;
    }
    auto weight = object.FindMember("weight");
    if (weight != object.MemberEnd()) made.weight = weight->value.GetInt();
    // There is no lower limit, as 0 or less simply keeps the skin out of the pool. A missing
    // weight leaves the one from the starting skin.
    if (made.weight > MAX_WEIGHT) {
        // The pool holds the id once per unit of weight: a slip of the keyboard would cost
        // gigabytes at every start, of the game and of the server alike.
        problem = "\"weight\" " + std::to_string(made.weight) + " is above " +
                  std::to_string(MAX_WEIGHT) + "; " + std::to_string(MAX_WEIGHT) + " is used";
        made.weight = MAX_WEIGHT;
    }

    auto streak = object.FindMember("streak");
    if (streak != object.MemberEnd()) {
        const rapidjson::Value& channels = streak->value;
        uint8_t* targets[STREAK_CHANNELS] = {&made.streak.r, &made.streak.g, &made.streak.b};
        // Entries past blue are not part of a colour and are ignored.
        const rapidjson::SizeType used =
            std::min<rapidjson::SizeType>(channels.Size(), STREAK_CHANNELS);
        // A short array is accepted, and channels it does not reach keep the starting colour:
        // [255, 128] over black gives 255, 128, 0.
        for (rapidjson::SizeType i = 0; i < used; ++i) {
            // Integers outside 0 to 255 are not refused; their low eight bits are used, so 300
            // becomes 44 and -1 becomes 255.
            if (!channels[i].IsInt64()) {
                problem = "\"streak\" entry " + std::to_string(i + 1) + " is not an integer";
                return false;
            }
            *targets[i] = static_cast<uint8_t>(channels[i].GetInt64() & 0xff);
        }
    }
    skin = std::move(made);
    return true;
}

int32_t MissionsFile::keywordBits(std::string_view lowered) {
    // "play 3 days in a row" matches "row" and "day", which gives ROW | TOTAL | DAY = 4 + 1 + 1024
    // = 1029. That equals ROW_OF_DAYS, the value creditDay resets by.
    int32_t bits = 0;
    for (const Keyword& keyword : KEYWORDS) {
        if (lowered.find(keyword.word) != std::string_view::npos) bits |= keyword.bits;
    }
    return bits;
}

int32_t MissionsFile::extractInteger(std::string_view text) {
    std::vector<int32_t> numbers;
    MissionManager::parseData(text, numbers);
    // Later numbers are ignored. The 0 for a text without one serves callers both as a goal and as
    // a skin id.
    return numbers.empty() ? 0 : numbers.front();
}

void MissionsFile::creditDay(MissionManager& missions, engine::SettingsStore& store,
                             int64_t nowUnixSeconds) {
    // Unix seconds outgrow 32 bits in 2038; the store keeps them as a double, exact for whole
    // seconds far beyond that (earlier versions stored an int, which reads the same).
    const double stored = store.getDouble(LAST_TIMESTAMP_KEY, 0.0);
    // Casting NaN or a double beyond the int64 range is undefined, so such values count as 0, like
    // a first start. The bound also keeps the additions of a day below far from overflow.
    const int64_t last =
        std::isfinite(stored) && std::fabs(stored) < 1e15 ? static_cast<int64_t>(stored) : 0;
    if (nowUnixSeconds <= last) return; // this day was credited already
    // With 1,000,000 stored, a start at 1,050,000 is in time and stores 1,086,400, while one at
    // 1,100,000 is past 1,086,400, stores 1,186,400 and ends the streak.
    if (nowUnixSeconds > last + DAY_SECONDS) {
        // A whole day passed without a start (or this is the first one): the streak is over.
        store.setDouble(LAST_TIMESTAMP_KEY, static_cast<double>(nowUnixSeconds + DAY_SECONDS));
        missions.reset(ROW_OF_DAYS);
    } else {
        // Advances from the stored time, not from now, so the daily boundary does not drift later
        // with each late start.
        store.setDouble(LAST_TIMESTAMP_KEY, static_cast<double>(last + DAY_SECONDS));
    }
    // Reported after the reset, so that the day of this start counts as the first of a new streak
    // instead of being cleared with the old one.
    missions.report(Requirements::DAY, 0, 1);
}
