/*
 * Turns the program's arguments into a CommandLine value and supplies the help text.
 * CommandLine::parse walks the arguments from left to right, setting flags directly and sending
 * numbers and server addresses through the two helpers, which check them before they are accepted.
 * The first bad argument puts a message in the error field and ends the walk, so the caller has to
 * look at that field before using the rest. Nothing is printed here.
 */
#include "game/app/CommandLine.h"

#include "engine/platform/WebSocketClient.h"

#include <cerrno>
#include <cstdlib>
#include <string_view>

namespace {

// Reads a whole decimal number within min and max, both included. out is written only on success,
// so a refused text leaves the caller's default in place. The bounds must fit an int, because the
// checked long is narrowed to one.
bool parseInt(const std::string& text, long min, long max, int& out) {
    if (text.empty()) return false;
    // strtol sets errno on overflow but does not clear it on success; a leftover value would
    // refuse a good number.
    errno = 0;
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    // end stops at the first character not used: "12x" leaves it on 'x' and "abc" on 'a', so both
    // are refused.
    if (errno != 0 || *end != '\0' || value < min || value > max) return false;
    out = static_cast<int>(value);
    return true;
}

// HOST:PORT with an IPv4 dotted address or a host name and a port of 1 to 65535.
bool parseServer(const std::string& text, std::string& host, int& port) {
    // A ws:// URL names the server's WebSocket door; the transport follows it.
    if (engine::WebSocketUrl::isWebSocketUrl(text)) {
        const std::optional<engine::WebSocketUrl> url = engine::WebSocketUrl::parse(text);
        if (!url) return false;
        // The full URL is kept as the host, not just its host part, so that the scheme and path
        // are still there for whoever connects.
        host = text;
        port = url->port;
        return true;
    }
    // Splitting at the last colon turns "localhost:8080" into "localhost" and 8080; ":8080" is
    // refused for its empty host.
    size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    // host is already overwritten when the port turns out bad, so callers must not use it after
    // false.
    host = text.substr(0, colon);
    return parseInt(text.substr(colon + 1), 1, 65535, port);
}

} // namespace

CommandLine CommandLine::parse(int argc, const char* const* argv) {
    CommandLine cl;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        // Takes the next argument as the option's value and moves i past it, so the loop does not
        // read it as an option. It is taken whatever it looks like: "--name --online" sets the
        // name to "--online".
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                cl.error = std::string(arg) + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string v;
        if (arg == "--help" || arg == "-h") {
            cl.help = true;
        } else if (arg == "--version") {
            cl.version = true;
        } else if (arg == "--fullscreen") {
            cl.fullscreen = true;
        } else if (arg == "--headless") {
            cl.headless = true;
        } else if (arg == "--autoplay") {
            cl.autoplay = true;
        } else if (arg == "--online") {
            cl.online = true;
        } else if (arg == "--control") {
            cl.control = true;
        } else if (arg == "--status-every") {
            // The helper has already set the error here; break leaves the for loop.
            if (!value(v)) break;
            if (!parseInt(v, 1, 100'000, cl.statusEvery)) {
                cl.error = "--status-every takes a whole number from 1 to 100000, not '" + v + "'";
                break;
            }
        } else if (arg == "--name") {
            if (!value(cl.playerName)) break;
        } else if (arg == "--frames") {
            if (!value(v)) break;
            if (!parseInt(v, 1, 10'000'000, cl.frames)) {
                cl.error = "--frames takes a whole number from 1 to 10000000, not '" + v + "'";
                break;
            }
        } else if (arg == "--screenshot") {
            if (!value(cl.screenshot)) break;
        } else if (arg == "--server") {
            if (!value(v)) break;
            if (!parseServer(v, cl.serverHost, cl.serverPort)) {
                cl.error =
                    "--server takes HOST:PORT (port 1 to 65535) or ws://HOST:PORT/play, not '" + v +
                    "'";
                break;
            }
        } else if (arg == "--web") {
            if (!value(cl.webService)) break;
            if (cl.webService.empty()) {
                cl.error = "--web needs HOST:PORT or a URL";
                break;
            }
        } else if (arg == "--data-dir") {
            if (!value(cl.dataDir)) break;
            if (cl.dataDir.empty()) {
                cl.error = "--data-dir needs a folder";
                break;
            }
        } else {
            cl.error = "unknown option '" + std::string(arg) + "' (try --help)";
            break;
        }
    }
    // Checked after the loop so that the three options may come in any order. An earlier error
    // keeps its own message, and a request for help is let through.
    if (cl.error.empty() && !cl.help && cl.control && !(cl.headless && cl.online))
        cl.error = "--control needs --headless --online";
    return cl;
}

// The defaults and option names are written out by hand, so a change to the parser or to a default
// needs the same change here.
const char* CommandLine::usage() {
    return "Usage: zorvo [options]\n"
           "  --help               show this help\n"
           "  --version            print the version\n"
           "  --fullscreen         start in fullscreen\n"
           "  --headless           no window: draw offscreen (or not at all) and step frames\n"
           "  --autoplay           with --headless: a bot brain steers the local player\n"
           "  --online             with --headless: join the game server\n"
           "  --control            with --headless --online: read commands from stdin (steer X Y,\n"
           "                       bomb, boost on|off, pilot on|off, status, quit) and write one\n"
           "                       JSON status line to stdout every few frames and on events\n"
           "  --status-every N     with --control: frames between status lines (default 6)\n"
           "  --name NAME          with --online: join under this name (kept in the profile)\n"
           "  --frames N           with --headless: frames to run (default 600)\n"
           "  --screenshot FILE    with --headless: write the last frame as a PNG\n"
           "  --server HOST:PORT   game server to join (default: the compiled address); its web\n"
           "                       service (token, bot names, tuning) is looked for on the same\n"
           "                       host one port up (HOST:PORT+1, as zorvo-server pairs 8080\n"
           "                       and 8081); ws://HOST:PORT/play joins through the web\n"
           "                       service's WebSocket door instead\n"
           "  --web HOST:PORT|URL  the web service, when it is not beside the game server\n"
           "  --data-dir DIR       where the profile and caches live\n"
           "Controls: point the mouse (or drag) to steer, Space lays a bomb, hold Shift to boost,\n"
           "Escape or Backspace is Back.\n";
}
