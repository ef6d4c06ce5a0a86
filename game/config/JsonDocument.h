#pragma once

#include <rapidjson/document.h>

#include <cstddef>
#include <string_view>

// Deeper than any document the game reads by far, and shallow enough that the recursive parser
// never comes near the end of the stack on a hostile input such as a million open brackets.
inline constexpr size_t JSON_MAX_NESTING = 256;

// True when no array or object in text opens deeper than maxDepth. Brackets inside strings do
// not count. Malformed text passes through; the parser reports it.
bool jsonNestingWithin(std::string_view text, size_t maxDepth = JSON_MAX_NESTING);

// Parses text (exactly text.size() bytes; no terminator needed) in RapidJSON's default mode.
// False, with doc left as a null value, for invalid JSON (a NUL byte anywhere included) or
// nesting beyond JSON_MAX_NESTING.
bool parseJsonDocument(rapidjson::Document& doc, std::string_view text);
