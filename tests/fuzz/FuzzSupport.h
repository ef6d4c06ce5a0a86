#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <sanitizer/common_interface_defs.h>
#include <string>
#include <string_view>
#include <unistd.h>

// Helpers shared by the fuzz targets. Each target is a separate program, so everything here is
// inline.
namespace fuzz {

// A broken promise of a parser is a crash to libFuzzer: it keeps the input and stops. The message
// goes through the sanitizers' report channel, which stays open when libFuzzer closes the
// target's stderr (-close_fd_mask=2).
[[noreturn]] inline void fail(const char* what, const char* file, int line) {
    char message[512];
    std::snprintf(message, sizeof message, "fuzz check failed: %s at %s:%d", what, file, line);
    __sanitizer_report_error_summary(message);
    std::abort();
}

#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) ::fuzz::fail(#condition, __FILE__, __LINE__);                            \
    } while (0)

inline std::string_view text(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// A private directory for targets whose parser reads a file, on tmpfs when there is one: the
// stores sync every write, and a disk would make that the cost of every run. Removed again when
// the process ends normally; a crash leaves it for inspection.
class ScratchDirectory {
public:
    ScratchDirectory() {
        const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : P_tmpdir;
        std::string pattern = std::string(base) + "/zorvo-fuzz-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        _path = pattern + "/";
    }
    ~ScratchDirectory() {
        clear();
        rmdir(_path.c_str());
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    // With a trailing '/'.
    const std::string& path() const { return _path; }

    // Removes every file in the directory (it holds no subdirectories).
    void clear() const {
        DIR* dir = opendir(_path.c_str());
        if (dir == nullptr) return;
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") unlink((_path + name).c_str());
        }
        closedir(dir);
    }

    bool write(const std::string& name, std::string_view bytes) const {
        FILE* file = std::fopen((_path + name).c_str(), "wb");
        if (file == nullptr) return false;
        const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        return std::fclose(file) == 0 && ok;
    }

private:
    std::string _path;
};

} // namespace fuzz
