/*
 * Runs the server process: it turns flags and environment into a config, answers help and version
 * requests, sets up logging and signals, then starts the game and returns the code of its loop.
 * Bad flags, a failed bind and a bad resource end the process early, each with an exit code of its
 * own. The stop handler reaches the server through a file-level pointer, which is set before the
 * handlers are installed.
 */
#include "server/Log.h"
#include "server/Server.h"
#include "server/ServerConfig.h"
#include "zorvo_deploy.h"

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Exit codes a supervisor can act on.
constexpr int EXIT_CLEAN = 0;
constexpr int EXIT_BAD_FLAGS = 2;
constexpr int EXIT_CANNOT_BIND = 3;
constexpr int EXIT_BAD_RESOURCE = 4;

server::Server* g_server = nullptr;

extern "C" void onStopSignal(int) {
    // Only an atomic store: the loop notices it and drains.
    if (g_server) g_server->requestDrain();
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    server::ServerConfig config;
    std::string error;
    if (!server::parseServerConfig(args, server::serverEnvironment(), &config, &error)) {
        std::fprintf(stderr, "zorvo-server: %s\n", error.c_str());
        return EXIT_BAD_FLAGS;
    }
    // Help and version end here, before a server is built, so they take no port.
    if (config.help) {
        std::fputs(server::serverUsage().c_str(), stdout);
        return EXIT_CLEAN;
    }
    if (config.version) {
        std::printf("zorvo-server %s\n", deploy::VERSION);
        return EXIT_CLEAN;
    }
    server::Log::setLevel(config.logLevel);
    server::Log::setRepeatLimit(config.logRepeatLimit, config.logRepeatMs);
    server::resolveResourcePaths(&config);

    server::Server game(config);
    // Installed before the start, so that a stop asked for while starting still drains.
    g_server = &game;
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    // Writing to a connection the peer has closed would otherwise kill the process; ignored, the
    // write fails with an error instead.
    std::signal(SIGPIPE, SIG_IGN);

    switch (game.start(&error)) {
    case server::Server::Start::Ok:
        break;
    case server::Server::Start::CannotBind:
        server::Log::error(error);
        return EXIT_CANNOT_BIND;
    case server::Server::Start::BadResource:
        server::Log::error(error);
        return EXIT_BAD_RESOURCE;
    }

    const int code = game.run();
    // The server is destroyed when main returns, so a signal after this point must find null.
    g_server = nullptr;
    server::Log::info("stopped");
    return code;
}
