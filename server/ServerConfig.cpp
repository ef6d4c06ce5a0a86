/*
 * Builds the server's settings from defaults, environment variables and command-line flags, with
 * one table driving the parsing, the variable names and the help text. serverEnvironment collects
 * the prefixed variables, parseServerConfig applies them and then the flags to a local
 * ServerConfig, and both passes go through apply, which checks a value by its kind and stores it
 * through a member pointer. resolveResourcePaths belongs after a successful parse, since it fills
 * in the paths that are still empty. Apart from the constant table there is no shared state, and a
 * failed parse leaves the caller's config as it was.
 */
#include "server/ServerConfig.h"

#include "game/app/ResourcePaths.h"

#include <arpa/inet.h>

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <sstream>
#include <sys/stat.h>

// POSIX leaves it to the program to declare this array of "NAME=value" strings, which ends with a
// null pointer.
extern char** environ;

namespace server {

namespace {

// Selects the check and the destination in apply, and the placeholder in the help text. Int,
// Address, Text and Secret store through the member pointers of the table row; Level and Seed
// write to their own fields, whose types neither pointer can address.
enum class Kind { Int, Text, Secret, Address, Level, Seed };

// One row of the table. A new setting of an existing pointer-based kind needs just a field in
// ServerConfig and a row here: parsing, the environment name and the help follow from it.
struct Setting {
    const char* name;
    Kind kind;
    // Must be set for Kind::Int, because apply dereferences it without a check; null for the other
    // kinds.
    int ServerConfig::*intField;
    // Must be set for Address, Text and Secret, which apply stores through it unchecked; null for
    // the other kinds.
    std::string ServerConfig::*textField;
    // Both bounds are inclusive and are read for Kind::Int alone; the zeros in other rows mean
    // nothing.
    int min;
    int max;
    const char* help;
};

// The one table of settings, in the order --help lists them.
const Setting SETTINGS[] = {
    {"address", Kind::Address, nullptr, &ServerConfig::address, 0, 0,
     "IPv4 address the UDP game port listens on"},
    {"port", Kind::Int, &ServerConfig::port, nullptr, 0, 65535, "UDP game port (0: any free port)"},
    {"http-address", Kind::Address, nullptr, &ServerConfig::httpAddress, 0, 0,
     "IPv4 address of the web service (/auth, /names, /zorvo/config, /health)"},
    {"http-port", Kind::Int, &ServerConfig::httpPort, nullptr, 0, 65535,
     "TCP port of the web service (0: any free port); unset, one above the game port, where "
     "clients given --server look for it"},
    {"http-threads", Kind::Int, &ServerConfig::httpThreads, nullptr, 1, 256,
     "web service workers; they answer whole requests only, so slow clients hold none"},
    {"http-connections", Kind::Int, &ServerConfig::httpConnections, nullptr, 1, 100000,
     "web service connections open at once; a new one closes the one waiting longest"},
    {"http-connections-per-address", Kind::Int, &ServerConfig::httpConnectionsPerAddress, nullptr,
     1, 100000, "web service connections one IPv4 address may hold; more are closed"},
    {"http-read-timeout-ms", Kind::Int, &ServerConfig::httpReadTimeoutMs, nullptr, 10, 600000,
     "longest wait for the next bytes of a request, or for room to write its answer"},
    {"http-request-timeout-ms", Kind::Int, &ServerConfig::httpRequestTimeoutMs, nullptr, 10, 600000,
     "time for a request's head from the connection (kept alive: from its first byte), "
     "and again for the answer"},
    {"http-idle-timeout-ms", Kind::Int, &ServerConfig::httpIdleTimeoutMs, nullptr, 10, 600000,
     "how long a kept-alive connection may wait for its next request"},
    {"http-keep-alive-requests", Kind::Int, &ServerConfig::httpKeepAliveRequests, nullptr, 1,
     100000, "requests one web service connection may carry before it is closed"},
    {"ws-address", Kind::Address, nullptr, &ServerConfig::wsAddress, 0, 0,
     "IPv4 address of the WebSocket door (ws://ADDRESS:PORT/play)"},
    {"ws-port", Kind::Int, &ServerConfig::wsPort, nullptr, -1, 65535,
     "TCP port of the WebSocket door for browser players (-1: no door; 0: any free port)"},
    {"ws-origins", Kind::Text, nullptr, &ServerConfig::wsOrigins, 0, 0,
     "page origins allowed besides the door's own, comma-separated (\"*\": any)"},
    {"ws-connections", Kind::Int, &ServerConfig::wsConnections, nullptr, 1, 100000,
     "WebSocket connections open at once; a newcomer cuts the oldest still in its handshake"},
    {"ws-connections-per-address", Kind::Int, &ServerConfig::wsConnectionsPerAddress, nullptr, 1,
     100000, "WebSocket connections one IPv4 address may hold"},
    {"ws-connection-rate", Kind::Int, &ServerConfig::wsConnectionRate, nullptr, 1, 100000,
     "new WebSocket connections per second of one IPv4 address (a burst of the per-address cap)"},
    {"ws-handshakes", Kind::Int, &ServerConfig::wsHandshakes, nullptr, 1, 100000,
     "WebSocket connections in their handshake at once; a newcomer cuts the oldest of them"},
    {"ws-handshake-timeout-ms", Kind::Int, &ServerConfig::wsHandshakeTimeoutMs, nullptr, 100,
     600000, "time a WebSocket connection has to finish its handshake (whole seconds, rounded up)"},
    {"ws-idle-timeout-ms", Kind::Int, &ServerConfig::wsIdleTimeoutMs, nullptr, 100, 600000,
     "silence after which a WebSocket connection is closed (whole seconds, rounded up)"},
    {"ws-send-queue-bytes", Kind::Int, &ServerConfig::wsSendQueueBytes, nullptr, 16834, 1 << 30,
     "bytes waiting to be written to one WebSocket connection before it is dropped as too slow"},
    {"rooms", Kind::Int, &ServerConfig::rooms, nullptr, 1, 1024, "rooms run by this process"},
    {"workers", Kind::Int, &ServerConfig::workers, nullptr, 0, 256,
     "threads the rooms run on (0: one per core of the machine)"},
    {"serial-intake-us", Kind::Int, &ServerConfig::serialIntakeUs, nullptr, 0, 100000,
     "with one worker, the longest run of room steps (microseconds) before datagrams are taken"},
    {"bots", Kind::Int, &ServerConfig::bots, nullptr, 0, 500,
     "creatures kept in each room; bots fill the places players leave free"},
    {"max-players", Kind::Int, &ServerConfig::maxPlayers, nullptr, 1, 4096,
     "players each room accepts"},
    {"tick-rate", Kind::Int, &ServerConfig::tickRate, nullptr, 1, 120,
     "simulation steps per second"},
    {"session-timeout-ms", Kind::Int, &ServerConfig::sessionTimeoutMs, nullptr, 100, 600000,
     "silence after which a session ends"},
    {"datagram-rate", Kind::Int, &ServerConfig::datagramRate, nullptr, 1, 1000000,
     "datagrams per second one source may send; the rest are dropped"},
    {"datagram-burst", Kind::Int, &ServerConfig::datagramBurst, nullptr, 1, 1000000,
     "datagrams one source may send at once above its rate"},
    {"sessions-per-address", Kind::Int, &ServerConfig::sessionsPerAddress, nullptr, 1, 65535,
     "sessions one IPv4 address may hold"},
    {"new-session-rate", Kind::Int, &ServerConfig::newSessionRate, nullptr, 1, 1000000,
     "new sessions per second, all sources together"},
    {"new-session-burst", Kind::Int, &ServerConfig::newSessionBurst, nullptr, 1, 1000000,
     "new sessions at once above that rate"},
    {"max-sources", Kind::Int, &ServerConfig::maxSources, nullptr, 16, 10000000,
     "sources whose datagram rate is tracked at once; others wait"},
    {"drain-ms", Kind::Int, &ServerConfig::drainMs, nullptr, 0, 60000,
     "on SIGTERM, how long players keep hearing that the match is over before the exit"},
    {"resources", Kind::Text, nullptr, &ServerConfig::resources, 0, 0,
     "resource folder (default: the shipped one)"},
    {"names-file", Kind::Text, nullptr, &ServerConfig::namesFile, 0, 0,
     "bot names served by /names and given to bots (default: values/bot_names.txt)"},
    {"config-file", Kind::Text, nullptr, &ServerConfig::configFile, 0, 0,
     "tuning document served by /zorvo/config and played by (default: values/defaults.json)"},
    {"web-root", Kind::Text, nullptr, &ServerConfig::webRoot, 0, 0,
     "folder of the browser page (scripts/build-web), served by the web service at /"},
    {"app-id", Kind::Secret, nullptr, &ServerConfig::appId, 0, 0,
     "application id /zorvo/config requires (prefer the environment variable)"},
    {"rest-key", Kind::Secret, nullptr, &ServerConfig::restKey, 0, 0,
     "REST key /zorvo/config requires (prefer the environment variable)"},
    {"token-secret", Kind::Secret, nullptr, &ServerConfig::tokenSecret, 0, 0,
     "signs /auth tokens so that they survive restarts (default: random per run)"},
    {"log-level", Kind::Level, nullptr, nullptr, 0, 0, "debug, info, warn, error or off"},
    {"log-repeat-limit", Kind::Int, &ServerConfig::logRepeatLimit, nullptr, 0, 1000000,
     "lines of one kind (a refused join, ...) per interval; the rest are counted (0: no limit)"},
    {"log-repeat-ms", Kind::Int, &ServerConfig::logRepeatMs, nullptr, 100, 3600000,
     "the interval of --log-repeat-limit"},
    {"seed", Kind::Seed, nullptr, nullptr, 0, 0,
     "seed of the rules' random draws (0: from the clock)"},
};

// Derives the variable name from the flag name, so the two cannot drift apart: "http-port" becomes
// "ZORVO_SERVER_HTTP_PORT". Parsing, the unknown-variable check and the help text all use it, so a
// change here renames every variable at once.
std::string envName(const char* flag) {
    std::string name = "ZORVO_SERVER_";
    for (const char* p = flag; *p; ++p)
        name += *p == '-' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    return name;
}

// Takes the name without its leading dashes and matches it exactly, case included; abbreviations
// are not accepted. The result points into the constant table, so it stays valid and must not be
// freed; null means there is no such setting.
const Setting* findSetting(std::string_view name) {
    for (const Setting& s : SETTINGS)
        if (name == s.name) return &s;
    return nullptr;
}

// Accepts a decimal number that fills the whole text, with an optional minus sign. Spaces, a
// leading plus and trailing characters are refused: "-1" passes, while "+1", " 1" and "80x" fail.
bool parseInt(const std::string& text, long long* out) {
    if (text.empty()) return false;
    const char* first = text.data();
    const char* last = first + text.size();
    auto [end, ec] = std::from_chars(first, last, *out);
    // The first test catches text without digits and numbers too large for long long; the second
    // catches leftovers, as in "80x", where conversion succeeds but stops at the x.
    return ec == std::errc() && end == last;
}

// Checks one value and stores it, the same way for both sources. The origin is the variable name
// or the flag with its dashes, and it opens the error message so that the user sees which input
// was refused. On failure the error is written, so that pointer must not be null here.
bool apply(const Setting& s, const std::string& value, const std::string& origin,
           ServerConfig* config, std::string* error) {
    // Writes the message and returns false, so that each case can refuse a value in a single
    // return statement.
    auto fail = [&](const std::string& why) {
        *error = origin + ": " + why;
        return false;
    };
    switch (s.kind) {
    case Kind::Int: {
        long long v = 0;
        if (!parseInt(value, &v)) return fail("expects a whole number, got \"" + value + "\"");
        // Compared as long long, before narrowing, so an oversized number is refused rather than
        // wrapped: 4294967297 for a port fails here instead of turning into 1.
        if (v < s.min || v > s.max)
            return fail("must be between " + std::to_string(s.min) + " and " +
                        std::to_string(s.max) + ", got " + value);
        config->*s.intField = static_cast<int>(v);
        return true;
    }
    case Kind::Address: {
        in_addr parsed{};
        // inet_pton takes dotted decimal only, so host names such as "localhost" are refused. The
        // parsed form is used just for this check; the config keeps the text.
        if (inet_pton(AF_INET, value.c_str(), &parsed) != 1)
            return fail("expects an IPv4 address such as 127.0.0.1, got \"" + value + "\"");
        config->*s.textField = value;
        return true;
    }
    // Any text is accepted, including an empty one, which puts the field back to its "not set"
    // meaning where it has one.
    case Kind::Text:
    case Kind::Secret:
        // The value of a secret is never echoed, not even in an error.
        config->*s.textField = value;
        return true;
    case Kind::Level:
        if (!Log::parseLevel(value, &config->logLevel))
            return fail("expects debug, info, warn, error or off, got \"" + value + "\"");
        return true;
    case Kind::Seed: {
        long long v = 0;
        // The seed covers the full unsigned 32-bit range, which the int bounds of the table cannot
        // express, so its limits stand here.
        if (!parseInt(value, &v) || v < 0 || v > 0xFFFFFFFFLL)
            return fail("expects a whole number from 0 to 4294967295, got \"" + value + "\"");
        config->seed = static_cast<uint32_t>(v);
        return true;
    }
    }
    // Every listed kind returns inside the switch, so this is reached only by a kind that has no
    // case. Leaving out a default label lets compilers warn when a new kind is not handled.
    return fail("unknown setting");
}

// False for an empty path, for one that cannot be examined and for one that is not a directory.
// stat follows symbolic links, so a link to a directory counts.
bool directoryExists(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

std::map<std::string, std::string> serverEnvironment() {
    std::map<std::string, std::string> out;
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string_view text(*entry);
        if (text.rfind("ZORVO_SERVER_", 0) != 0) continue;
        // The first equals sign ends the name, so a value may contain more of them:
        // "ZORVO_SERVER_WEB_ROOT=/a=b" gives the value "/a=b".
        const size_t eq = text.find('=');
        if (eq == std::string_view::npos) continue;
        // emplace keeps the first entry if a name occurs twice. The strings are copies, so later
        // changes to the environment do not affect the map.
        out.emplace(std::string(text.substr(0, eq)), std::string(text.substr(eq + 1)));
    }
    return out;
}

bool parseServerConfig(const std::vector<std::string>& args,
                       const std::map<std::string, std::string>& environment, ServerConfig* out,
                       std::string* error) {
    // Starts from the defaults and collects everything here; the caller's object is replaced only
    // once all input has passed.
    ServerConfig config;
    std::string ignored;
    // Lets a caller pass null for the error, while the code below can write to it unconditionally.
    if (!error) error = &ignored;

    // The environment first, so that flags override it.
    bool httpPortGiven = false;
    for (const Setting& s : SETTINGS) {
        const std::string name = envName(s.name);
        auto it = environment.find(name);
        if (it == environment.end()) continue;
        // A bad variable ends the parse even if a flag would have overridden it, because flags are
        // read later.
        if (!apply(s, it->second, name, &config, error)) return false;
        // Records that the port was set, not its value, so an explicit 0 or 8081 is also kept.
        // Without it, "--port 9000" moves the web service to 9001.
        httpPortGiven = httpPortGiven || s.name == std::string_view("http-port");
    }
    // The loop above looks up known names only, so this second pass finds the prefixed variables
    // that match no setting. The prefix is tested again because the map comes from the caller and
    // may hold others.
    for (const auto& [name, value] : environment) {
        if (name.rfind("ZORVO_SERVER_", 0) != 0) continue;
        bool known = false;
        for (const Setting& s : SETTINGS) known = known || envName(s.name) == name;
        // Not fatal: the variable may belong to another tool; a typo still shows in the log.
        if (!known) Log::warn("ignoring unknown environment variable " + name);
    }

    // Flags apply from left to right, so a repeated one takes its last value.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            // Parsing goes on after this, so a bad flag later in the line still makes the call
            // fail. Acting on the mark is left to the caller.
            config.help = true;
            continue;
        }
        if (arg == "--version") {
            config.version = true;
            continue;
        }
        if (arg.rfind("--", 0) != 0) {
            *error = "unexpected argument \"" + arg + "\" (see --help)";
            return false;
        }
        std::string name = arg.substr(2);
        std::string value;
        bool hasValue = false;
        // Handles the --name=value form, split at the first equals sign. The value is copied out
        // before the name is cut, since both share one string.
        if (const size_t eq = name.find('='); eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
            // Kept apart from the value because "--web-root=" gives an empty value on purpose and
            // must not swallow the next argument.
            hasValue = true;
        }
        const Setting* s = findSetting(name);
        if (!s) {
            *error = "unknown flag --" + name + " (see --help)";
            return false;
        }
        if (!hasValue) {
            if (i + 1 >= args.size()) {
                *error = "--" + name + " needs a value";
                return false;
            }
            // Takes the next argument as it stands, even with leading dashes, which is what lets
            // "--ws-port -1" work. The increment keeps the loop from reading it again as a flag.
            value = args[++i];
        }
        if (!apply(*s, value, "--" + name, &config, error)) return false;
        httpPortGiven = httpPortGiven || s->name == std::string_view("http-port");
    }
    // The web service sits one port above the game port unless it was placed: a client told
    // --server HOST:PORT looks for it there.
    if (!httpPortGiven && config.port > 0 && config.port < 65535) config.httpPort = config.port + 1;
    *out = std::move(config);
    return true;
}

std::string serverUsage() {
    std::ostringstream out;
    out << "Usage: zorvo-server [flags]\n"
           "The Zorvo game server: rooms of players and bots over UDP, and the bootstrap web\n"
           "service. Every flag can also be set through the environment variable named beside\n"
           "it; a flag wins over the environment.\n\n";
    // Walks the table in order, so a new row shows up in the help by itself. The --help and
    // --version flags are not rows and are written by hand below.
    for (const Setting& s : SETTINGS) {
        out << "  --" << s.name;
        if (s.kind == Kind::Int)
            out << " N";
        else if (s.kind != Kind::Level)
            out << " VALUE";
        else
            out << " LEVEL";
        out << "\n      " << s.help << "\n      [" << envName(s.name) << "]\n";
    }
    out << "  --help       this text\n  --version    the version\n\n"
           "Exit codes: 0 clean stop, 2 bad flags or settings, 3 cannot bind a port,\n"
           "4 a resource file cannot be read.\n";
    return out.str();
}

// Fills empty paths only, so anything given by flag or variable is kept, and a second call changes
// nothing. The root has to be settled first, because both file paths are built from it.
void resolveResourcePaths(ServerConfig* config) {
    if (config->resources.empty()) {
#ifdef ZORVO_RESOURCE_DIR
        // Set at build time; when the macro is not defined, the fallback is empty.
        const std::string fallback = ZORVO_RESOURCE_DIR;
#else
        const std::string fallback;
#endif
        config->resources = ResourcePaths::findRoot(ResourcePaths::executableDir(), fallback);
        // If the search yields no existing directory, a path relative to the working directory is
        // used. A root the user gave is not checked here.
        if (!directoryExists(config->resources)) config->resources = "resources";
    }
    // With the root "/srv/res" this becomes "/srv/res/values/bot_names.txt". Whether the file
    // exists is not tested at this point.
    if (config->namesFile.empty()) config->namesFile = config->resources + "/values/bot_names.txt";
    if (config->configFile.empty())
        config->configFile = config->resources + "/values/defaults.json";
}

} // namespace server
