#include "game/config/JsonDocument.h"

bool jsonNestingWithin(std::string_view text, size_t maxDepth) {
    size_t depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i; // the escaped byte can never close the string
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth) return false;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return true;
}

bool parseJsonDocument(rapidjson::Document& doc, std::string_view text) {
    // The parser takes a NUL byte for the end of the text and would accept a valid prefix; a NUL
    // is never valid JSON, so the whole text is refused instead.
    if (text.find('\0') != std::string_view::npos || !jsonNestingWithin(text)) {
        doc.SetNull();
        return false;
    }
    doc.Parse(text.data(), text.size());
    if (doc.HasParseError()) {
        doc.SetNull();
        return false;
    }
    return true;
}
