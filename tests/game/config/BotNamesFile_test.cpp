#include "game/config/BotNamesFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;

TEST(BotNamesFileTest, ParsesCrLfLines) {
    const std::pair<std::string, Names> cases[] = {
        {"", {}},
        {"Alice\r\n", {"Alice"}},
        {"Alice\r\n\r\nBob", {"Alice", "", "Bob"}}, // empty line; no end after the last name
        {"A\nB\nC\n", {"A\nB\nC\n"}},               // a bare LF does not end a name
        {"\r\n", {""}},
        {"A\r", {"A"}},            // a CR at the very end: nothing read past it
        {"A\rxB\r\n", {"A", "B"}}, // the byte after a CR is skipped whatever it is
        {std::string("n\0ul\r\n", 6), {std::string("n\0ul", 4)}},
    };
    for (const auto& [data, expected] : cases) {
        Names names;
        BotNamesFile::parse(data, names);
        EXPECT_EQ(names, expected) << testing::PrintToString(data);
    }
}

TEST(BotNamesFileTest, ParseAppendsAndFormatRoundTrips) {
    Names names{"first"};
    BotNamesFile::parse("second\r\n", names);
    EXPECT_EQ(names, (Names{"first", "second"}));

    Names list{"Ann", "", "Bo b", "Zoë"};
    std::string data = BotNamesFile::format(list);
    EXPECT_EQ(data, "Ann\r\n\r\nBo b\r\nZoë\r\n");
    Names back;
    BotNamesFile::parse(data, back);
    EXPECT_EQ(back, list);
    EXPECT_EQ(BotNamesFile::format({}), "");
}

} // namespace
