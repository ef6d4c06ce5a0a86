#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// A program the test runs beside itself: the built server or client. Its stdin may be a pipe
// the test writes lines to, its stdout and stderr pipes the test reads without ever waiting, or
// files, or nothing. The child is killed and reaped when the object goes, and killed by the
// system when the test process ends any other way (an abort, a crash, a time-out's kill), so no
// way out of a test leaves it running. Start children from the thread that owns the object's
// life (a test's own thread): the system ties the child to the thread that started it.
class ChildProcess {
public:
    enum class Stream { None, Pipe, File };
    struct Options {
        Stream input = Stream::None;  // Pipe or None (then /dev/null)
        Stream output = Stream::None; // stdout
        Stream errors = Stream::None; // stderr
        std::string outputFile;       // with Stream::File
        std::string errorsFile;
    };

    // Starts args[0] (a path) with the rest as its arguments and this process's environment.
    ChildProcess(std::vector<std::string> args, Options options);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return _pid > 0; }
    pid_t pid() const { return _pid; }

    // Writes the line and its line end to stdin; false when that is not possible (no pipe, the
    // child has gone or is not reading).
    bool writeLine(const std::string& line);
    void closeInput();

    // The whole lines that arrived on stdout since the last call, without their line ends.
    std::vector<std::string> readLines();
    // Everything stderr has said so far (read now as far as it goes).
    const std::string& errorText();

    // Waits up to the time for the child to end on its own; its exit status (or 128 + the
    // signal) when it did.
    std::optional<int> waitForExit(int timeoutMs);
    // SIGTERM, then SIGKILL after the grace time, and the reap.
    void stop(int graceMs = 0);

private:
    static void drain(int fd, std::string& into);

    pid_t _pid = -1;
    int _input = -1;
    int _output = -1;
    int _errors = -1;
    std::string _outputText;
    std::string _errorText;
    std::optional<int> _exit;
};

} // namespace testsupport
