/*
 * Converts between a list of names and CR LF text. Parsing formatted text into an empty list
 * restores the names, provided none contains a CR.
 */
#include "game/config/BotNamesFile.h"

void BotNamesFile::parse(std::string_view data, std::vector<std::string>& names) {
    size_t offset = 0;
    while (offset < data.size()) {
        size_t end = data.find('\r', offset);
        if (end == std::string_view::npos) end = data.size();
        // Names are appended, so whatever the list already holds stays.
        names.emplace_back(data.substr(offset, end - offset));
        // After a last name without a line end this lands past the data and ends the loop: for
        // "Al\r\nBo" the offsets are 0, 4 and 8, with a size of 6.
        offset = end + 2; // past the CR and the LF that should follow it
    }
}

std::string BotNamesFile::format(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& name : names) {
        out += name;
        out += "\r\n";
    }
    return out;
}
