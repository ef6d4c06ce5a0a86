#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Length of the longest prefix of text that has at most maxBytes bytes and does not end inside
// a multi-byte UTF-8 sequence.
size_t utf8PrefixLength(std::string_view text, size_t maxBytes);

// text with every byte that is not part of a well-formed UTF-8 sequence replaced by U+FFFD, so
// that it can be written into a JSON document.
std::string toValidUtf8(std::string_view text);
