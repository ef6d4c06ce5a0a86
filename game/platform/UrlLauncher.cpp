#include "game/platform/UrlLauncher.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <vector>

extern char** environ;

namespace {

// Our own launches that have not been collected yet. Only these are waited for: other children
// of the process belong to whoever started them.
std::vector<pid_t>& pendingChildren() {
    static std::vector<pid_t> pids;
    return pids;
}

// Collects launches that have finished, so that none lingers as a zombie for longer than until
// the next link is opened.
void reapFinishedChildren() {
    std::vector<pid_t>& pids = pendingChildren();
    pids.erase(std::remove_if(pids.begin(), pids.end(),
                              [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; }),
               pids.end());
}

} // namespace

bool launchUrl(const std::string& url) {
    reapFinishedChildren();
    // "--" is not understood by xdg-open; a URL that starts with '-' is refused instead of being
    // taken as an option.
    if (url.empty() || url.front() == '-') return false;
    std::string program = "xdg-open";
    std::string argument = url;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
    pendingChildren().push_back(pid);
    return true;
}

std::string percentEncode(std::string_view text) {
    static const char HEX[] = "0123456789ABCDEF";
    std::string out;
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                          (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += ch;
        } else {
            out += '%';
            out += HEX[c >> 4];
            out += HEX[c & 0x0F];
        }
    }
    return out;
}
