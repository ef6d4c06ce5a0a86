// "bot_names.txt" (the shipped copy and the cache) as BotNamesFile reads it. Checked besides
// memory safety: names never hold the line end, every byte of the file is either in a name or
// one of the two bytes skipped after it, and writing the names back gives a file that reads as
// the same names (the cache is rewritten from what was read at every start).
#include "game/config/BotNamesFile.h"
#include "tests/fuzz/FuzzSupport.h"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view file = fuzz::text(data, size);
    std::vector<std::string> names{"kept"};
    BotNamesFile::parse(file, names);
    // Parsing appends.
    FUZZ_CHECK(!names.empty() && names.front() == "kept");
    names.erase(names.begin());

    size_t bytes = 0;
    for (const std::string& name : names) {
        FUZZ_CHECK(name.find('\r') == std::string::npos);
        bytes += name.size();
    }
    FUZZ_CHECK(bytes <= size && size <= bytes + 2 * names.size());
    FUZZ_CHECK(names.empty() == file.empty());

    const std::string written = BotNamesFile::format(names);
    std::vector<std::string> again;
    BotNamesFile::parse(written, again);
    FUZZ_CHECK(again == names);
    return 0;
}
