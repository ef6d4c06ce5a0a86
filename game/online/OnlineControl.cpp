/*
 * Text from the input descriptor is gathered into lines, parsed into commands and turned into
 * stored intentions or immediate actions, and the state of the match goes out again as one JSON
 * object per line. Each step reads input, applies the stored steering, boost or pilot to the HUD,
 * lets the run advance one frame and then reports what changed. Steering, boost and pilot outlive
 * the frame they arrive in and are applied again before each later one, while a bomb, a status
 * request or quitting acts at once. Flags and a kill index remember what was already told, so they
 * must persist between frames.
 */
#include "game/online/OnlineControl.h"

#include "engine/platform/Clock.h"
#include "engine/ui/Widget.h"
#include "game/config/Config.h"
#include "game/config/User.h"
#include "game/online/OnlineGame.h"
#include "game/rules/Bomb.h"
#include "game/rules/Player.h"
#include "game/simulation/IOEngine.h"
#include "game/simulation/NewFood.h"
#include "game/simulation/Time.h"
#include "game/ui/Scoreboard.h"
#include "game/ui/UserInterface.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <utility>
#include <vector>

namespace {

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

// A command line longer than this is not a command: it is dropped rather than kept growing.
constexpr size_t MAX_LINE = 1024;

// The result is a view into the caller's characters, so it is valid only as long as they are.
std::string_view trim(std::string_view text) {
    const auto blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
    };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> out;
    size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
        // After trailing blanks both indices stand at the end of the text, so the length check
        // below keeps an empty word from being added.
        size_t end = at;
        while (end < text.size() && text[end] != ' ' && text[end] != '\t') ++end;
        if (end > at) out.push_back(text.substr(at, end - at));
        at = end;
    }
    return out;
}

// A finite number written whole, as strtof reads it.
bool parseNumber(std::string_view word, float& out) {
    // strtof needs a terminating zero, and a view into the middle of a line has none, hence the
    // copy.
    const std::string text(word);
    // strtof sets errno on a range error but never clears it, so a value left by an earlier call
    // would make a good number look bad.
    errno = 0;
    char* end = nullptr;
    const float value = std::strtof(text.c_str(), &end);
    // Each test catches a different input: "12abc" stops at the "a", "1e50" overflows a float and
    // sets errno, and "nan" or "inf" parse whole but are not finite. The output is written only
    // after all of them pass.
    if (text.empty() || errno != 0 || *end != '\0' || !std::isfinite(value)) return false;
    out = value;
    return true;
}

// An empty result means the word was neither of the two, which is different from "off".
std::optional<bool> parseSwitch(std::string_view word) {
    if (word == "on") return true;
    if (word == "off") return false;
    return std::nullopt;
}

void key(Writer& w, const char* name) {
    w.Key(name);
}

void number(Writer& w, const char* name, double value) {
    w.Key(name);
    // JSON has no NaN or infinity, and the writer refuses them, which would leave the key without
    // a value. Zero keeps the object well formed.
    w.Double(std::isfinite(value) ? value : 0.0);
}

void integer(Writer& w, const char* name, int64_t value) {
    w.Key(name);
    w.Int64(value);
}

void text(Writer& w, const char* name, const std::string& value) {
    w.Key(name);
    // The length is passed along so that a zero character inside a name is escaped rather than
    // ending the string early.
    w.String(value.c_str(), static_cast<rapidjson::SizeType>(value.size()));
}

void flag(Writer& w, const char* name, bool value) {
    w.Key(name);
    w.Bool(value);
}

} // namespace

std::optional<OnlineControl::Command> OnlineControl::parse(std::string_view line,
                                                           std::string* error) {
    // Gives every rejection the same shape: the reason is stored only if the caller asked for one,
    // and the result is empty.
    auto fail = [&](std::string message) -> std::optional<Command> {
        if (error) *error = std::move(message);
        return std::nullopt;
    };
    // The words point into the line, which is fine because a command copies out numbers and
    // switches and keeps no text.
    const std::vector<std::string_view> w = words(trim(line));
    if (w.empty()) return fail("empty command");
    const std::string_view verb = w[0];
    Command command;
    if (verb == "steer") {
        // The count is tested first, so the second and third words are read only when they exist.
        // If the second number fails, the half-filled point is dropped with the command.
        if (w.size() != 3 || !parseNumber(w[1], command.point.x) ||
            !parseNumber(w[2], command.point.y))
            return fail("steer takes a world point: steer X Y");
        command.kind = Command::Kind::Steer;
        return command;
    }
    if (verb == "boost" || verb == "pilot") {
        // A missing word, an extra word and an unknown word all end up as an empty switch, so one
        // message covers them.
        const std::optional<bool> on = w.size() == 2 ? parseSwitch(w[1]) : std::nullopt;
        if (!on) return fail(std::string(verb) + " takes on or off");
        command.kind = verb == "boost" ? Command::Kind::Boost : Command::Kind::Pilot;
        command.on = *on;
        return command;
    }
    const std::pair<std::string_view, Command::Kind> bare[] = {
        {"bomb", Command::Kind::Bomb},
        {"status", Command::Kind::Status},
        {"quit", Command::Kind::Quit},
    };
    for (const auto& [name, kind] : bare) {
        if (verb != name) continue;
        if (w.size() != 1) return fail(std::string(name) + " takes nothing more");
        command.kind = kind;
        return command;
    }
    // The line itself is not echoed: it may be anything at all.
    return fail("unknown command (steer X Y, bomb, boost on|off, pilot on|off, status, quit)");
}

// The run is held by reference and must outlive the control.
OnlineControl::OnlineControl(OnlineHeadless& run, Options options) : _run(run), _options(options) {
    // The interval is a divisor in afterFrame, so zero must not get through.
    if (_options.statusEvery < 1) _options.statusEvery = 1;
}

// ---- input ----

void OnlineControl::readInput() {
    if (_inputEnded || _options.input < 0) return;
    char buffer[4096];
    // Whatever is waiting, and never more: a poll of zero time before every read.
    for (int rounds = 0; rounds < 16; ++rounds) {
        // With 16 rounds of 4096 bytes, one frame takes in at most 64 KiB. A flood of input
        // therefore cannot hold the frame up, and the rest waits for the next one.
        pollfd p{_options.input, POLLIN, 0};
        // Covers both nothing waiting and a failed poll; the input stays open and is tried again
        // next frame.
        if (::poll(&p, 1, 0) <= 0) return;
        // A hang-up still goes on to read, since data may be left before the end. Other conditions
        // without readable data close the input for good.
        if ((p.revents & (POLLIN | POLLHUP)) == 0) {
            _inputEnded = true;
            return;
        }
        const ssize_t n = ::read(_options.input, buffer, sizeof buffer);
        // Both are passing conditions, so the input is not marked as ended.
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
        if (n <= 0) {
            _inputEnded = true;
            // A last command without its line end still counts.
            if (!_pending.empty()) feed("\n");
            return;
        }
        feed(std::string_view(buffer, static_cast<size_t>(n)));
    }
}

void OnlineControl::feed(std::string_view input) {
    for (char c : input) {
        // Collecting stops at 1025 characters, one past the limit. That extra character is what
        // marks the line as too long when its end arrives, while a line of exactly 1024 is still
        // accepted.
        if (c != '\n') {
            // An overlong line is dropped whole; its end marks where the next one starts.
            if (_pending.size() <= MAX_LINE) _pending.push_back(c);
            continue;
        }
        // Swapping empties the pending text before anything else happens, so each way out of this
        // iteration starts the next line clean.
        std::string line;
        line.swap(_pending);
        if (line.size() > MAX_LINE) {
            writeError("command line too long");
            continue;
        }
        // Blank lines are passed over here because the parser would report them as an empty
        // command.
        if (trim(line).empty()) continue;
        std::string error;
        if (std::optional<Command> command = parse(line, &error)) {
            apply(*command);
        } else {
            writeError(error);
        }
    }
}

// ---- playing ----

void OnlineControl::apply(const Command& command) {
    OnlineGame* game = _run.game();
    const bool playing = game && !game->hasEnded() && !game->isReturningToMain();
    switch (command.kind) {
    case Command::Kind::Steer:
        // The point is stored even before the match is active and takes effect once beforeFrame
        // gets that far. Steering also takes the controls back from the pilot.
        _target = command.point;
        _pilotOn = false;
        break;
    case Command::Kind::Boost:
        // While the pilot is on this is only remembered; it reaches the button again after "pilot
        // off".
        _boost = command.on;
        break;
    case Command::Kind::Pilot:
        _pilotOn = command.on;
        // Forgetting the target keeps an old point from pulling the creature back when the pilot
        // is later switched off.
        if (command.on) _target.reset();
        break;
    case Command::Kind::Bomb:
        // Testing for a running match comes first because it also proves the game pointer is not
        // null.
        if (!playing || !game->isActive() || !game->getUI()) {
            writeError("no match to lay a bomb in yet");
            break;
        }
        // As a tap: refused by the HUD itself while its buttons are off.
        game->getUI()->onBombButtonTapped();
        break;
    case Command::Kind::Status:
        write(status("status"));
        break;
    case Command::Kind::Quit:
        // The flag makes step return before its frame and ends the loop in run, so leaving the
        // match has to happen right here.
        _quit = true;
        // Leaving as the exit dialog's "Yes" does: the server is told.
        if (playing && game->getUI()) game->getUI()->confirmExit();
        break;
    }
}

void OnlineControl::beforeFrame() {
    OnlineGame* game = _run.game();
    // Stored commands are left untouched while the match is not active, so they wait rather than
    // get lost.
    if (!game || game->hasEnded() || game->isReturningToMain() || !game->isActive()) return;
    Player* local = game->getLocalPlayer();
    UserInterface* ui = game->getUI();
    if (!local || local->isDead() || !ui) return;

    if (_pilotOn) {
        // The pilot works the boost button itself.
        _pilot.beforeFrame(*game);
        return;
    }
    if (_target) {
        // The heading is worked out anew from the current position, because the creature moves and
        // a fixed angle would miss the point.
        const engine::Vec2 way = *_target - local->getPosition();
        // At the point itself any heading will do: the joystick stays where it is.
        if (way.x != 0.0f || way.y != 0.0f) {
            // The angle lies between -180 and 180 degrees. A creature at (0, 0) steering to (100,
            // 100) gets 45, and one steering to (0, -50) gets -90.
            const double degrees = std::atan2(way.y, way.x) * 180.0 / std::numbers::pi;
            ui->setInputAngle(static_cast<short>(std::lround(degrees)));
        }
    }
    // Passed on every frame, also when false, since that is what lets go of a button held earlier.
    ui->holdBoost(local, _boost);
}

// Input comes first so that a command acts on the very frame it arrives before, and the report
// comes last so that it shows the result of that frame.
void OnlineControl::step() {
    readInput();
    if (_quit) return;
    beforeFrame();
    _run.step();
    ++_frames;
    afterFrame();
}

int OnlineControl::run(int frames) {
    int stepped = 0;
    while (stepped < frames && !_quit && !_run.isOver()) {
        step();
        ++stepped;
    }
    // The last word, unless the end of the match has just said it: why the run stops.
    if (!_toldOver) write(status(_quit ? "quit" : "frames"));
    return stepped;
}

void OnlineControl::afterFrame() {
    const OnlineHeadless::Figures& f = _run.figures();
    // Events first, each once, then the periodic line unless an event line was just written.
    bool told = false;
    // Marks the frame as reported, which suppresses the periodic line below. Several events in one
    // frame still get a line each.
    auto tell = [&](const char* event) {
        write(status(event));
        told = true;
    };
    if (f.joined && !_toldJoined) {
        _toldJoined = true;
        tell("joined");
    }
    if (f.active && !_toldActive) {
        _toldActive = true;
        tell("active");
    }
    // The index moves past each kill whether or not it is told, so none is looked at twice and
    // several kills in one frame are all handled.
    while (_toldKills < _run.kills().size()) {
        const OnlineHeadless::Kill& kill = _run.kills()[_toldKills++];
        const int32_t local = f.localId;
        // Kills of and by the local player are its own events; the others show in the lists.
        if (kill.killer == local && kill.victim != local) tell("kill");
    }
    if (f.localDied && !_toldDied) {
        _toldDied = true;
        tell("died");
    }
    if (_run.isOver() && !_toldOver) {
        _toldOver = true;
        tell(_run.joinFailed() ? "failed" : "ended");
    }
    // With an interval of 6 the lines fall on frames 6, 12 and 18. If an event is told on frame
    // 12, that periodic line is skipped, not postponed, and the next comes on 18.
    if (!told && _frames % _options.statusEvery == 0) write(status("status"));
}

// ---- telling ----

const char* OnlineControl::phase() const {
    // A failed join is tested before the missing game, which would otherwise read as still
    // joining.
    if (_run.joinFailed()) return "failed";
    OnlineGame* game = _run.game();
    if (!game) return "joining";
    if (game->hasEnded() || game->isReturningToMain()) return "over";
    return game->isActive() ? "active" : "entering";
}

void OnlineControl::write(const std::string& line) {
    // Without a stream the line is dropped and not counted.
    if (!_options.output) return;
    std::fputs(line.c_str(), _options.output);
    std::fputc('\n', _options.output);
    // Whoever reads the lines acts on them as they come.
    std::fflush(_options.output);
    ++_linesWritten;
}

void OnlineControl::writeError(const std::string& message) {
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    w.StartObject();
    text(w, "event", "error");
    integer(w, "frame", _run.figures().frames);
    integer(w, "ms", engine::clock::wallMillis());
    text(w, "message", message);
    w.EndObject();
    write(buffer.GetString());
}

// Every key is written in every phase. Once the match is over or before there is one, the live
// values become zero or false and the lists stay empty, so a reader never has to test for a
// missing key.
std::string OnlineControl::status(const char* event) const {
    const OnlineHeadless::Figures& f = _run.figures();
    OnlineGame* game = _run.game();
    const bool live = game && !game->hasEnded() && !game->isReturningToMain();
    // The engine is reached through a static pointer, so it is taken only while this match is
    // live.
    iocore::IOEngine* engine = live ? iocore::IOEngine::instance : nullptr;
    Player* local = live ? game->getLocalPlayer() : nullptr;

    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    // Decimals are cut, not rounded: 1.239 is written as 1.23.
    w.SetMaxDecimalPlaces(2);
    w.StartObject();
    text(w, "event", event);
    integer(w, "frame", f.frames);
    integer(w, "ms", engine::clock::wallMillis());
    number(w, "time", f.playTime);
    text(w, "phase", phase());
    integer(w, "id", f.localId);
    // The zero position is only a filler for the output; the pellet search below also requires a
    // local player and never measures from it.
    const engine::Vec2 at = local ? local->getPosition() : engine::Vec2::ZERO;
    number(w, "x", at.x);
    number(w, "y", at.y);
    integer(w, "angle", local ? static_cast<int16_t>(local->getAngle()) : 0);
    integer(w, "mass", f.mass);
    integer(w, "score", f.score);
    integer(w, "kills", f.kills);
    // The server's approvals of the local player's meals: how many, and the last one's pellet
    // and food units, so that a mass can be checked against what was eaten.
    integer(w, "meals", live ? game->getMealsCredited() : 0);
    integer(w, "last_meal_id", live ? game->getLastMeal().foodId : 0);
    integer(w, "last_meal_units", live ? game->getLastMeal().units : 0);
    flag(w, "boost", local && local->hasFlag(static_cast<uint8_t>(Config::FLAG_SPEED_BOOST)));
    flag(w, "died", f.localDied);
    integer(w, "killed_by", f.killedBy);
    flag(w, "ended", f.matchEnded);
    integer(w, "pending", f.pendingEvents);
    integer(w, "updates", f.updates);
    integer(w, "latency", f.latencyMs);
    integer(w, "bombs_approved", f.bombsApproved);
    integer(w, "bombs_rejected", f.bombsRejected);

    // The other creatures in view, by id.
    key(w, "players");
    w.StartArray();
    if (engine) {
        std::vector<Player*> seen;
        for (const auto& entry : engine->_players)
            if (entry.second && entry.second != local && entry.second->getParent())
                seen.push_back(entry.second);
        // Sorting makes the order independent of how the container happens to hold the players, so
        // successive lines can be compared.
        std::sort(seen.begin(), seen.end(),
                  [](const Player* a, const Player* b) { return a->getId() < b->getId(); });
        for (const Player* p : seen) {
            w.StartObject();
            integer(w, "id", p->getId());
            text(w, "name", p->getName());
            number(w, "x", p->getPosition().x);
            number(w, "y", p->getPosition().y);
            integer(w, "mass", p->getMass());
            w.EndObject();
        }
    }
    w.EndArray();

    key(w, "bombs");
    w.StartArray();
    if (engine) {
        for (const auto& [id, bomb] : engine->_bombs) {
            if (!bomb) continue;
            w.StartObject();
            integer(w, "id", static_cast<uint32_t>(id));
            number(w, "x", bomb->getPosition().x);
            number(w, "y", bomb->getPosition().y);
            integer(w, "owner", bomb->getOwner());
            integer(w, "radius", bomb->getRadius());
            w.EndObject();
        }
    }
    w.EndArray();

    integer(w, "pellets", f.pellets);
    key(w, "near");
    w.StartArray();
    if (engine && engine->_food && local) {
        struct Near {
            int32_t id;
            float x, y, distance;
            int32_t mass;
        };
        std::vector<Near> near;
        for (const auto& [id, pellet] : engine->_food->getPellets()) {
            const float x = pellet.position.x;
            const float y = pellet.position.y;
            const float d = engine::Vec2(x, y).distance(at);
            // The radius itself counts as near.
            if (d <= _options.nearRadius) near.push_back({id, x, y, d, pellet.mass});
        }
        std::sort(near.begin(), near.end(), [](const Near& a, const Near& b) {
            // Equal distances fall back to the id, which gives the same order each time.
            return a.distance != b.distance ? a.distance < b.distance : a.id < b.id;
        });
        // Cutting after the sort is what makes the kept pellets the nearest ones.
        if (near.size() > _options.nearLimit) near.resize(_options.nearLimit);
        for (const Near& n : near) {
            w.StartObject();
            // Ids are written unsigned, so a stored -1 appears as 4294967295.
            integer(w, "id", static_cast<uint32_t>(n.id));
            number(w, "x", n.x);
            number(w, "y", n.y);
            // Its worth in food units, as the server placed it, and what eating it gains.
            const int64_t base = std::max<int64_t>(1, Config::FOOD_BASE_MASS);
            // Whole units only: with a base of 10, a mass of 35 gives 3. The lower bound of 1 on
            // the base rules out a division by zero.
            integer(w, "value", n.mass / base);
            integer(w, "mass", n.mass);
            w.EndObject();
        }
    }
    w.EndArray();

    // The board as the last scores left it, with ids so that two clients' boards compare.
    key(w, "scoreboard");
    w.StartArray();
    if (live && game->getScoreboard()) {
        int32_t rank = 0;
        for (const Player* p : game->getScoreboard()->getRanking()) {
            if (!p) continue;
            w.StartObject();
            // The rank rises only for entries that are written, so a null one leaves no gap.
            integer(w, "rank", ++rank);
            integer(w, "id", p->getId());
            text(w, "name", p->getName());
            integer(w, "score", p->getScore());
            w.EndObject();
        }
    }
    w.EndArray();
    integer(w, "scores_ms", _run.scoresArrivedMs());
    w.EndObject();
    return buffer.GetString();
}
