#include "game/platform/LocalLeaderboard.h"

#include "engine/platform/FileUtils.h"

#include <algorithm>
#include <charconv>
#include <functional>

LocalLeaderboard::LocalLeaderboard(std::string filePath, size_t capacity)
    : _filePath(std::move(filePath)), _capacity(capacity) {}

std::vector<int> LocalLeaderboard::parse(const std::string& text) {
    std::vector<int> scores;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const char* first = text.data() + start;
        const char* last = text.data() + end;
        if (last > first && last[-1] == '\r') --last;
        int value = 0;
        auto [ptr, ec] = std::from_chars(first, last, value);
        if (ec == std::errc() && ptr == last) scores.push_back(value);
        start = end + 1;
    }
    std::sort(scores.begin(), scores.end(), std::greater<int>());
    return scores;
}

std::vector<int> LocalLeaderboard::scores() const {
    if (_filePath.empty()) return {};
    std::vector<int> list = parse(engine::FileUtils::shared().getStringFromFile(_filePath));
    if (list.size() > _capacity) list.resize(_capacity);
    return list;
}

void LocalLeaderboard::submit(int score) {
    if (_filePath.empty() || _capacity == 0) return;
    std::vector<int> list = scores();
    if (list.size() >= _capacity && score <= list.back()) return;
    list.insert(std::upper_bound(list.begin(), list.end(), score, std::greater<int>()), score);
    if (list.size() > _capacity) list.resize(_capacity);
    std::string text;
    for (int s : list) text += std::to_string(s) + "\n";
    engine::FileUtils::shared().writeStringToFile(text, _filePath);
}

std::string LocalLeaderboard::describe() const {
    std::vector<int> list = scores();
    if (list.empty()) return "Leaderboard: no scores yet\n";
    std::string out = "Leaderboard:\n";
    for (size_t i = 0; i < list.size(); ++i) {
        out += "  " + std::to_string(i + 1) + ". " + std::to_string(list[i]) + "\n";
    }
    return out;
}
