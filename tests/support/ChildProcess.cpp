#include "support/ChildProcess.h"

#include "engine/platform/Clock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace testsupport {

namespace {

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

    // Everything the child needs is made before the fork: between fork and exec it may only make
    // calls that are safe in a copy of a process whose other threads are gone.
    int in[2] = {-1, -1};
    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    int report[2] = {-1, -1}; // the child's exec error, if any; closes on a successful exec
    int source[3] = {-1, -1, -1};
    std::vector<int> opened;
    bool ok = makePipe(report);

    auto openFile = [&](const std::string& path, int flags) {
        const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
        if (fd >= 0) opened.push_back(fd);
        return fd;
    };
    if (ok && options.input == Stream::Pipe) {
        ok = makePipe(in);
        source[0] = in[0];
    } else if (ok) {
        source[0] = openFile("/dev/null", O_RDONLY);
    }
    auto route = [&](Stream stream, const std::string& file, int target, int fds[2]) {
        switch (stream) {
        case Stream::Pipe:
            if (!makePipe(fds)) return false;
            source[target] = fds[1];
            return true;
        case Stream::File:
            source[target] = openFile(file, O_WRONLY | O_CREAT | O_TRUNC);
            return source[target] >= 0;
        case Stream::None:
            source[target] = openFile("/dev/null", O_WRONLY);
            return source[target] >= 0;
        }
        return false;
    };
    ok = ok && source[0] >= 0 && route(options.output, options.outputFile, 1, out) &&
         route(options.errors, options.errorsFile, 2, err);

    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();

    if (ok) _pid = ::fork();
    if (ok && _pid == 0) {
        // The child dies with the test process however that ends (an abort, a time-out's kill),
        // so no server outlives the test that started it and holds on to its ports.
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(127);
        for (int target = 0; target < 3; ++target)
            if (::dup2(source[target], target) < 0) ::_exit(127);
        ::execv(argv[0], argv.data());
        const int error = errno;
        [[maybe_unused]] const ssize_t told = ::write(report[1], &error, sizeof error);
        ::_exit(127);
    }

    // The child's ends belong to the child now.
    for (int fd : {in[0], out[1], err[1], report[1]})
        if (fd >= 0) ::close(fd);
    for (int fd : opened) ::close(fd);
    if (_pid > 0) {
        // Nothing to read means the exec went through; an error number means it did not.
        int error = 0;
        ssize_t n = 0;
        while ((n = ::read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
        }
        if (n > 0) {
            int raw = 0;
            ::waitpid(_pid, &raw, 0);
            _pid = -1;
        }
    } else {
        _pid = -1;
    }
    if (report[0] >= 0) ::close(report[0]);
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
    const int64_t end = engine::clock::wallMillis() + 500;
    while (done < bytes.size() && engine::clock::wallMillis() < end) {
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
    const int64_t end = engine::clock::wallMillis() + timeoutMs;
    do {
        int raw = 0;
        const pid_t done = ::waitpid(_pid, &raw, WNOHANG);
        if (done == _pid) {
            _exit = statusOf(raw);
            return _exit;
        }
        if (done < 0) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (engine::clock::wallMillis() < end);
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
