/*
 * Runs a table of raw names through server::cleanPlayerName and compares each result with the
 * exact text expected, from plain ASCII to malformed UTF-8.
 */
#include "server/PlayerName.h"

#include <gtest/gtest.h>

TEST(PlayerName, ControlCharactersAndBrokenUtf8Go) {
    struct Case {
        // Held as std::string because the NUL case spans 8 bytes (3 + 1 + 4); a C string would end
        // after the first three.
        std::string raw;
        std::string clean;
    } cases[] = {
        {"Plain Name", "Plain Name"},
        {"tab\there", "tabhere"},
        {std::string("nul\0byte", 8), "nulbyte"},
        {"\x1b[31mred", "[31mred"},
        {"del\x7f", "del"},
        {"  padded  ", "padded"},
        {"Zoë", "Zoë"},
        {"日本", "日本"},
        {"c1\xc2\x85"
         "next",
         "c1next"}, // U+0085, next line
        {"rtl\xe2\x80\xae"
         "evil",
         "rtlevil"},            // U+202E, right-to-left override
        {"cut\xe6\x97", "cut"}, // half a character at the end
        {"bad\xff\xfe", "bad"},
        {"over\xc0\xaf"
         "long",
         "overlong"}, // an overlong '/'
        {"\n\r\t", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(server::cleanPlayerName(c.raw), c.clean) << c.clean;
}
