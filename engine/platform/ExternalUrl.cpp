#include "engine/platform/ExternalUrl.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <vector>

extern char** environ;

namespace engine {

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

bool openExternalUrl(const std::string& url) {
    reapFinishedChildren();
    std::string program = "xdg-open";
    std::string argument = url;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
    pendingChildren().push_back(pid);
    return true;
}

} // namespace engine
