#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The desktop leaderboard: the best scores with who made them and when, best first, one entry a
// line ("score<TAB>unix seconds<TAB>name") in a file of the player's data directory. A line of a
// bare number (the older form) is a score without a name or date; lines that start with no
// number are dropped on the next write.
class LocalLeaderboard {
public:
    static constexpr const char* FILE_NAME = "leaderboard.txt";
    static constexpr size_t DEFAULT_CAPACITY = 10;

    struct Entry {
        int score = 0;
        int64_t when = 0; // Unix seconds; 0 when unknown
        std::string name;
        bool operator==(const Entry& o) const {
            return score == o.score && when == o.when && name == o.name;
        }
    };

    explicit LocalLeaderboard(std::string filePath, size_t capacity = DEFAULT_CAPACITY);

    // Adds a score and rewrites the file (atomically) when the score made the list. Tabs, line
    // breaks and other control characters in the name become spaces.
    void submit(int score, const std::string& name = "", int64_t when = 0);
    // The stored entries, best first (equal scores: the earlier first).
    std::vector<Entry> entries() const;
    // Their scores alone.
    std::vector<int> scores() const;
    // The list as shown on the console.
    std::string describe() const;

    static std::vector<Entry> parseEntries(const std::string& text);
    static std::vector<int> parse(const std::string& text);
    // A date as the player reads it (year-month-day, local time); empty for 0.
    static std::string formatDate(int64_t when);

private:
    std::string _filePath;
    size_t _capacity;
};
