#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The desktop leaderboard: the best scores, one decimal number per line, best first, in a file
// of the player's data directory. Lines that are not a number are dropped on the next write.
class LocalLeaderboard {
public:
    static constexpr const char* FILE_NAME = "leaderboard.txt";
    static constexpr size_t DEFAULT_CAPACITY = 10;

    explicit LocalLeaderboard(std::string filePath, size_t capacity = DEFAULT_CAPACITY);

    // Adds a score and rewrites the file (atomically) when the score made the list.
    void submit(int score);
    // The stored scores, best first.
    std::vector<int> scores() const;
    // The list as shown on the console.
    std::string describe() const;

    static std::vector<int> parse(const std::string& text);

private:
    std::string _filePath;
    size_t _capacity;
};
