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
    // With --headless --online: commands from stdin, status lines on stdout.
    bool control = false;
    int statusEvery = 6; // frames between two status lines of --control
    int frames = 600;
    std::string screenshot;
    std::string serverHost; // empty: the compiled server address
    int serverPort = 0;
    std::string webService; // empty: beside the game server
    std::string dataDir;
    std::string playerName; // empty: the name the profile holds

    // Empty when the flags were understood; otherwise the message for the user.
    std::string error;

    static CommandLine parse(int argc, const char* const* argv);
    static const char* usage();
};
