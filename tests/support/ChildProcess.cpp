#include "support/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

extern char** environ;

namespace testsupport {

namespace {

int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Both ends close on exec; the child gets its end through dup2 only.
bool makePipe(int fds[2]) {
    return ::pipe2(fds, O_CLOEXEC) == 0;
}

int statusOf(int raw) {
    if (WIFEXITED(raw)) return WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
    return -1;
}

} // namespace

ChildProcess::ChildProcess(std::vector<std::string> args, Options options) {
    // A child that has gone must not take the test with it when the test writes to it.
    ::signal(SIGPIPE, SIG_IGN);
    if (args.empty()) return;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int in[2] = {-1, -1};
    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    bool ok = true;

    if (options.input == Stream::Pipe && (ok = makePipe(in))) {
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    } else {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    }
    auto route = [&](Stream stream, const std::string& file, int target, int fds[2]) {
        switch (stream) {
        case Stream::Pipe:
            if (!makePipe(fds)) return false;
            posix_spawn_file_actions_adddup2(&actions, fds[1], target);
            return true;
        case Stream::File:
            posix_spawn_file_actions_addopen(&actions, target, file.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0644);
            return true;
        case Stream::None:
            posix_spawn_file_actions_addopen(&actions, target, "/dev/null", O_WRONLY, 0);
            return true;
        }
        return false;
    };
    ok = ok && route(options.output, options.outputFile, 1, out) &&
         route(options.errors, options.errorsFile, 2, err);

    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (ok && posix_spawn(&_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) _pid = -1;
    posix_spawn_file_actions_destroy(&actions);

    // The child's ends belong to the child now.
    for (int fd : {in[0], out[1], err[1]})
        if (fd >= 0) ::close(fd);
    _input = in[1];
    _output = out[0];
    _errors = err[0];
    for (int fd : {_output, _errors})
        if (fd >= 0) ::fcntl(fd, F_SETFL, O_NONBLOCK);
    if (_input >= 0) ::fcntl(_input, F_SETFL, O_NONBLOCK);
}

ChildProcess::~ChildProcess() {
    stop();
    for (int fd : {_input, _output, _errors})
        if (fd >= 0) ::close(fd);
}

bool ChildProcess::writeLine(const std::string& line) {
    if (_input < 0 || _pid <= 0 || _exit) return false;
    const std::string bytes = line + "\n";
    size_t done = 0;
    // A pipe takes far more than a command line; a child that stopped reading is not waited on.
    const int64_t end = nowMs() + 500;
    while (done < bytes.size() && nowMs() < end) {
        const ssize_t n = ::write(_input, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return false;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    return done == bytes.size();
}

void ChildProcess::closeInput() {
    if (_input >= 0) ::close(_input);
    _input = -1;
}

void ChildProcess::drain(int fd, std::string& into) {
    if (fd < 0) return;
    char buffer[8192];
    ssize_t n = 0;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) into.append(buffer, static_cast<size_t>(n));
}

std::vector<std::string> ChildProcess::readLines() {
    drain(_output, _outputText);
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = _outputText.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(_outputText.substr(start, end - start));
    _outputText.erase(0, start);
    return lines;
}

const std::string& ChildProcess::errorText() {
    drain(_errors, _errorText);
    return _errorText;
}

std::optional<int> ChildProcess::waitForExit(int timeoutMs) {
    if (_exit || _pid <= 0) return _exit;
    const int64_t end = nowMs() + timeoutMs;
    do {
        int raw = 0;
        const pid_t done = ::waitpid(_pid, &raw, WNOHANG);
        if (done == _pid) {
            _exit = statusOf(raw);
            return _exit;
        }
        if (done < 0) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (nowMs() < end);
    return std::nullopt;
}

void ChildProcess::stop(int graceMs) {
    if (_pid <= 0 || _exit) return;
    if (graceMs > 0) {
        ::kill(_pid, SIGTERM);
        if (waitForExit(graceMs)) return;
    }
    ::kill(_pid, SIGKILL);
    int raw = 0;
    if (::waitpid(_pid, &raw, 0) == _pid) _exit = statusOf(raw);
}

} // namespace testsupport
