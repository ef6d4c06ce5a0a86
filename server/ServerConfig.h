#pragma once

#include "server/Log.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace server {

// Every setting of the server, each one a flag (--name value or --name=value) and an
// environment variable (ZORVO_SERVER_NAME, upper case, dashes as underscores). A flag wins over
// the environment, the environment over the default. The table in ServerConfig.cpp declares
// each setting once, with its default, range and help text.
struct ServerConfig {
    // UDP game traffic.
    std::string address = "127.0.0.1";
    int port = 8080; // 0 lets the system choose (tests)
    // Bootstrap web service and health endpoint.
    std::string httpAddress = "127.0.0.1";
    int httpPort = 8081; // 0 lets the system choose
    // The web service's limits: requests are read by one watcher and answered by a few
    // workers once whole, so idle and slow clients cost no worker.
    int httpThreads = 8;
    int httpConnections = 256;
    int httpConnectionsPerAddress = 8;
    int httpReadTimeoutMs = 2000;    // longest gap between a request's bytes
    int httpRequestTimeoutMs = 5000; // a request's whole head; its answer again as long
    int httpIdleTimeoutMs = 5000;    // a kept-alive connection's wait for its next request
    int httpKeepAliveRequests = 10;  // requests one connection carries

    // The WebSocket door (path /play), for players who cannot send UDP (a browser): a port of
    // its own, off unless set (0 lets the system choose). Its connections are sessions like
    // any other, under the limits below and every one of the game port's.
    std::string wsAddress = "127.0.0.1";
    int wsPort = -1;
    // Page origins ("http://host:port", comma-separated; "*" for any) allowed besides the
    // door's own, for a page served from elsewhere.
    std::string wsOrigins;
    int wsConnections = 1024;
    int wsConnectionsPerAddress = 16;
    int wsConnectionRate = 8; // new connections per second of one address
    int wsHandshakes = 64;    // connections in their handshake at once
    int wsHandshakeTimeoutMs = 3000;
    int wsIdleTimeoutMs = 10000;
    int wsSendQueueBytes = 262144; // a reader further behind than this is dropped

    // Rooms and their population.
    int rooms = 1;
    int bots = 10;       // creatures kept in each room: bots fill the places players leave free
    int maxPlayers = 50; // players per room
    int tickRate = 30;   // simulation steps per second
    // Threads the rooms are stepped and their clients' views built on (the network thread is
    // one of them); 0: one per core.
    int workers = 0;
    // With one worker, how often (microseconds) the thread that steps the rooms stops between
    // two rooms to take and answer what came in meanwhile (0: between every two rooms).
    int serialIntakeUs = 1000;

    // Sessions and abuse limits.
    int sessionTimeoutMs = 10000;
    int datagramRate = 100; // per source, per second
    int datagramBurst = 200;
    int sessionsPerAddress = 8;
    int newSessionRate = 20; // new sessions per second, all sources together
    int newSessionBurst = 40;
    int maxSources = 65536; // sources whose rate is tracked at once
    int drainMs = 1000;     // how long a stopping server keeps telling players the match is over

    // Files; empty means the shipped copy under the resource folder.
    std::string resources; // the resource root (holds "values")
    std::string namesFile;
    std::string configFile;
    // The browser page's folder, served by the web service at "/" (empty: no page).
    std::string webRoot;

    // Credentials. Compared in constant time, never logged.
    std::string appId;
    std::string restKey;
    // Signs the access tokens /auth hands out, so that tokens survive a restart; empty means a
    // random secret per run.
    std::string tokenSecret;

    Log::Level logLevel = Log::Level::Info;
    // Lines of one kind written per interval; the rest are counted and reported in one line.
    int logRepeatLimit = 20; // 0: every line is written
    int logRepeatMs = 10000;
    uint32_t seed = 0; // 0 seeds the rule code's generator from the clock

    bool help = false;
    bool version = false;
};

// Parses flags and environment. Returns false with a message for an unknown flag, a missing or
// malformed value, or a value out of range.
bool parseServerConfig(const std::vector<std::string>& args,
                       const std::map<std::string, std::string>& environment, ServerConfig* out,
                       std::string* error);
// The process environment's ZORVO_SERVER_* variables.
std::map<std::string, std::string> serverEnvironment();
// The --help text.
std::string serverUsage();

// Fills in the resource root and the two file paths when they were left empty: the "resources"
// folder beside the program or its parent (a build tree), else the source tree's.
void resolveResourcePaths(ServerConfig* config);

} // namespace server
