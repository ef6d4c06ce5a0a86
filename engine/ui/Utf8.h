#pragma once

#include <cstddef>
#include <string>

namespace engine::utf8 {

// Byte length of the sequence starting at s[i] when it is well-formed UTF-8 (shortest form,
// no surrogates, at most U+10FFFF); 0 when it is not.
size_t sequenceLength(const std::string& s, size_t i);

// Number of characters (code points) of a well-formed string; a malformed byte counts as one.
size_t length(const std::string& s);

// The first `count` characters.
std::string truncate(const std::string& s, size_t count);

// The longest run of whole characters from the start that fits in maxBytes bytes: a cut never
// falls inside a character (a malformed byte counts as a character of its own).
std::string truncateBytes(const std::string& s, size_t maxBytes);

// Removes the last character (all of its bytes); false when the string was empty.
bool popBack(std::string& s);

// Keeps the well-formed characters that are not control characters (below U+0020, or
// U+007F): what typed text may add to an entry box.
std::string printable(const std::string& s);

} // namespace engine::utf8
