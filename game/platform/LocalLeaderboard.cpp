/*
 * Keeps the score list in a text file with no copy in memory: queries read and parse the file
 * again, and submit() reads it, inserts, trims and writes the whole list back. Parsing sorts best
 * first, and submit() relies on that order for its binary search and for comparing against the
 * last entry. With an empty path the queries find nothing and submit() does nothing.
 */
#include "game/platform/LocalLeaderboard.h"

#include "engine/platform/FileUtils.h"

#include <algorithm>
#include <charconv>
#include <ctime>

LocalLeaderboard::LocalLeaderboard(std::string filePath, size_t capacity)
    : _filePath(std::move(filePath)), _capacity(capacity) {}

namespace {

// Strictly greater, so equal scores count as equivalent; the stable sort and upper_bound() need
// that to keep earlier entries first.
bool byScore(const LocalLeaderboard::Entry& a, const LocalLeaderboard::Entry& b) {
    return a.score > b.score;
}

// One line: a score, then optionally the date and the name, separated by tabs.
bool parseLine(const char* first, const char* last, LocalLeaderboard::Entry& entry) {
    const char* tab = std::find(first, last, '\t');
    auto [end, ec] = std::from_chars(first, tab, entry.score);
    // The number must fill the whole field: "12x" is rejected, and so are a leading space and a
    // score that does not fit an int.
    if (ec != std::errc() || end != tab) return false;
    if (tab == last) return true;
    const char* when = tab + 1;
    const char* nameStart = std::find(when, last, '\t');
    int64_t seconds = 0;
    auto [whenEnd, whenEc] = std::from_chars(when, nameStart, seconds);
    // A bad date costs only the date: "50<TAB>abc<TAB>Ann" still gives score 50 and name Ann, with
    // when left at 0.
    if (whenEc == std::errc() && whenEnd == nameStart && seconds > 0) entry.when = seconds;
    if (nameStart != last) entry.name.assign(nameStart + 1, last);
    return true;
}

std::string cleanName(const std::string& name) {
    std::string clean = name;
    // A tab or line break in a name would split the stored line. Without the cast, UTF-8 bytes
    // from 0x80 up would be negative where char is signed and turn into spaces.
    for (char& c : clean)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return clean;
}

} // namespace

std::vector<LocalLeaderboard::Entry> LocalLeaderboard::parseEntries(const std::string& text) {
    std::vector<Entry> list;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const char* first = text.data() + start;
        const char* last = text.data() + end;
        // Accepts CRLF line ends; a leftover '\r' would stick to the name or make a bare number
        // fail to parse.
        if (last > first && last[-1] == '\r') --last;
        Entry entry;
        if (last > first && parseLine(first, last, entry)) list.push_back(std::move(entry));
        // For a last line without a newline this steps past the size and ends the loop, after that
        // line has been read.
        start = end + 1;
    }
    std::stable_sort(list.begin(), list.end(), byScore);
    return list;
}

std::vector<int> LocalLeaderboard::parse(const std::string& text) {
    std::vector<int> scores;
    for (const Entry& entry : parseEntries(text)) scores.push_back(entry.score);
    return scores;
}

std::vector<LocalLeaderboard::Entry> LocalLeaderboard::entries() const {
    if (_filePath.empty()) return {};
    std::vector<Entry> list =
        parseEntries(engine::FileUtils::shared().getStringFromFile(_filePath));
    if (list.size() > _capacity) list.resize(_capacity);
    return list;
}

std::vector<int> LocalLeaderboard::scores() const {
    std::vector<int> list;
    for (const Entry& entry : entries()) list.push_back(entry.score);
    return list;
}

void LocalLeaderboard::submit(int score, const std::string& name, int64_t when) {
    if (_filePath.empty() || _capacity == 0) return;
    std::vector<Entry> list = entries();
    // In a full list ending at 40, another 40 is turned away and 41 gets in; a list with room
    // takes any score.
    if (list.size() >= _capacity && score <= list.back().score) return;
    Entry entry{score, when > 0 ? when : 0, cleanName(name)};
    // After the equal scores already listed: the earlier holds its place.
    list.insert(std::upper_bound(list.begin(), list.end(), entry, byScore), entry);
    // Drops the lowest entry, and among equal lowest scores the latest.
    if (list.size() > _capacity) list.resize(_capacity);
    // All three fields are written, so a bare "50" comes back as "50<TAB>0<TAB>".
    std::string text;
    for (const Entry& e : list)
        text += std::to_string(e.score) + "\t" + std::to_string(e.when) + "\t" + e.name + "\n";
    engine::FileUtils::shared().writeStringToFile(text, _filePath);
}

std::string LocalLeaderboard::formatDate(int64_t when) {
    if (when <= 0) return "";
    const std::time_t t = static_cast<std::time_t>(when);
    std::tm local{};
    if (!localtime_r(&t, &local)) return "";
    // Room for ten characters and the terminator at a four-digit year; strftime() returns 0 if the
    // text does not fit.
    char buffer[16];
    if (std::strftime(buffer, sizeof(buffer), "%Y-%m-%d", &local) == 0) return "";
    return buffer;
}

std::string LocalLeaderboard::describe() const {
    std::vector<Entry> list = entries();
    if (list.empty()) return "Leaderboard: no scores yet\n";
    std::string out = "Leaderboard:\n";
    for (size_t i = 0; i < list.size(); ++i) {
        out += "  " + std::to_string(i + 1) + ". " + std::to_string(list[i].score);
        // Unknown parts are left out, so a bare score in first place reads "  1. 50".
        if (!list[i].name.empty()) out += "  " + list[i].name;
        if (list[i].when > 0) out += "  " + formatDate(list[i].when);
        out += "\n";
    }
    return out;
}
