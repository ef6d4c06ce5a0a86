#pragma once

#include <string>
#include <string_view>
#include <vector>

// The bot-name file: one name per line, every line ended by CR LF. The shipped copy and the copy
// cached in the writable directory share it.
class BotNamesFile {
public:
    // A name runs up to the next CR or the end of the data; the CR and the byte after it are
    // skipped. So an empty line is an empty name, text after the last line end is still a name,
    // and a bare LF stays inside a name. Empty data holds no names.
    static void parse(std::string_view data, std::vector<std::string>& names);
    // Each name followed by CR LF, in list order.
    static std::string format(const std::vector<std::string>& names);
};
