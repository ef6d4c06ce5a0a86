#pragma once

#include <string>

// What the desktop program was asked to do, read from its flags.
struct CommandLine {
    bool help = false;
    bool version = false;
    bool fullscreen = false;
    bool headless = false;
    bool autoplay = false;
    bool online = false;
    int frames = 600;
    std::string screenshot;
    std::string serverHost; // empty: the compiled server address
    int serverPort = 0;
    std::string dataDir;

    // Empty when the flags were understood; otherwise the message for the user.
    std::string error;

    static CommandLine parse(int argc, const char* const* argv);
    static const char* usage();
};
