/*
 * Turns a cleaned prefix into a directory made by mkdtemp and keeps its path, which stays empty on
 * failure so the destructor removes nothing.
 */
#include "engine/platform/ScratchDirectory.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace engine {

std::string ScratchDirectory::temporaryFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp";
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

ScratchDirectory::ScratchDirectory(const std::string& prefix) {
    std::string name;
    for (char c : prefix) {
        const bool plain =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        name += plain ? c : '-';
    }
    std::string pattern = temporaryFolder() + "/" + name + "-XXXXXX";
    // mkdtemp overwrites the six X's in place, so it needs a writable, NUL-terminated copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) != nullptr) _path = buffer.data();
}

ScratchDirectory::~ScratchDirectory() {
    if (_path.empty()) return;
    // With an error_code, remove_all reports filesystem errors instead of throwing; an exception
    // leaving this destructor would terminate the program.
    std::error_code ignored;
    std::filesystem::remove_all(_path, ignored);
}

} // namespace engine
