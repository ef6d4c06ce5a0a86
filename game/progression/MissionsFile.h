#pragma once

#include "game/progression/Mission.h"
#include "game/progression/Requirements.h"
#include "game/progression/Skin.h"

#include <rapidjson/document.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class MissionManager;

namespace engine {
class SettingsStore;
}

// Reads "missions.json", the skin catalogue: tabs of skin objects whose English mission texts
// say what unlocks them. What to count and how much is derived from the text itself (keywords,
// the first number), so a designer adds a skin by writing a sentence.
//
// A damaged document never stops the game: every entry that cannot be used is skipped with
// one line on stderr naming the file and the entry, and the rest of the catalogue loads.
class MissionsFile {
public:
    static constexpr const char* FILE_NAME = "missions.json";
    static constexpr const char* DEFAULT_TAB = "Default";
    // Unix time from which the next day may be credited to day missions.
    static constexpr const char* LAST_TIMESTAMP_KEY = "LAST_TIMESTAMP_MISSION";
    static constexpr int64_t DAY_SECONDS = 86400;
    // The most times one skin enters the bots' pool; heavier weights are cut to it.
    static constexpr int32_t MAX_WEIGHT = 1000;
    // The days-in-a-row missions, cleared when a day was missed.
    static constexpr int32_t ROW_OF_DAYS =
        Requirements::TOTAL | Requirements::ROW | Requirements::DAY;

    struct Outcome {
        // False when the file was missing, was not JSON or was not an object.
        bool read = false;
        // One line per damaged entry, as written to stderr.
        std::vector<std::string> problems;
    };

    // The start-up step: reads the file through the resource search paths into the
    // catalogue, credits the day of this start to day missions and flushes the store. When
    // the file could not be read at all the day is not credited, so a broken install costs
    // no streak.
    static Outcome load(MissionManager& missions, engine::SettingsStore& store,
                        int64_t nowUnixSeconds);
    // The same on the process-wide catalogue, the shared store and the wall clock.
    static Outcome load();

    // Fills the catalogue from a document. `source` names the document in messages.
    static Outcome parse(std::string_view text, MissionManager& missions,
                         const std::string& source = FILE_NAME);

    // A mission from a skin object of an ordinary tab. A skin without a description is owned
    // from the start (unlocked, never announced). False, with the reason, when the object is
    // not a usable skin; nothing is changed then. True with a note in `problem` when something
    // was read differently from what it says (a weight cut, an unresolved placeholder).
    static bool parseMission(const rapidjson::Value& object, MissionManager& missions,
                             Mission& mission, std::string& problem);
    // What the description asks for: requirements, goal, required skin, and the text as the
    // player reads it (a braced skin id replaced by that skin's name, looked up among the
    // missions pushed so far). `problem` receives a note when a placeholder could not be
    // resolved; the mission is still usable.
    static void describe(Mission& mission, const std::string& description,
                         const MissionManager& missions, std::string& problem);
    // The skin's look from the object, starting from `start` (whose name and id are kept).
    // False, with the reason, when a look field is missing or of the wrong type. A weight above
    // MAX_WEIGHT is cut to it, with a note in `problem`.
    static bool makeSkin(const rapidjson::Value& object, const Skin& start, Skin& skin,
                         std::string& problem);

    // The Requirements bits of every keyword that occurs anywhere in the lower-cased text.
    static int32_t keywordBits(std::string_view lowered);
    // The first whitespace-separated word that starts with a decimal int; 0 when none does.
    static int32_t extractInteger(std::string_view text);

    // The once-a-day credit: a start in the day after the stored time credits one day and
    // moves the time on a day; a later start (a day missed) also clears the days-in-a-row
    // missions; an earlier one credits nothing.
    static void creditDay(MissionManager& missions, engine::SettingsStore& store,
                          int64_t nowUnixSeconds);
};
