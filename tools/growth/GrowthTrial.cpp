// How a new creature fares in its first minutes with a given tuning: plays seeded offline
// matches headless with the autopilot at the local player's controls and reports, per match and
// as medians, the pellets in view, the mass after 60 s and the time alive.
//
//   zorvo-growth [--matches N] [--cap SECONDS] [--tuning FILE | --compiled] [--first-seed S]
//
// Without --tuning the shipped "defaults.json" is played; --compiled plays the compiled-in
// values alone. A match stops at the local player's death or at the cap.
#include "engine/audio/AudioEngine.h"
#include "engine/director/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/ScratchDirectory.h"
#include "engine/platform/SettingsStore.h"
#include "engine/render/RendererFactory.h"
#include "game/app/HeadlessMatch.h"
#include "game/app/ResourcePaths.h"
#include "game/config/Config.h"
#include "game/config/User.h"
#include "game/match/OfflineGame.h"
#include "game/progression/MissionsFile.h"
#include "game/rules/Player.h"
#include "game/simulation/IOEngine.h"
#include "game/simulation/NewFood.h"
#include "game/simulation/Time.h"

#include "engine/base/Random.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The defaults matter: play() fills the fields in as the match goes on, so a match that ends early
// keeps zeros for whatever it never reached, and main() reads a zero massAt60 as a creature that
// did not live that long.
struct Trial {
    unsigned seed = 0;
    double pelletsInView = 0.0; // mean over the samples of the first minute
    double worthless = 0.0;     // share of those pellets worth nothing
    uint32_t massAt60 = 0;      // 0 when the creature died before
    float alive = 0.0f;         // seconds, up to the cap
    // While this is false, alive is only a lower bound on the creature's lifetime, since play()
    // stopped watching first.
    bool died = false;
};

// Takes its own copy because it sorts, so the caller's order is kept. An even count averages the
// middle two: 10, 20, 40, 50 gives (20 + 40) / 2 = 30. Both are widened to double before the
// addition, so large uint32_t masses cannot wrap. An empty list gives 0.
template <typename T> double median(std::vector<T> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? static_cast<double>(values[n / 2])
                 : (static_cast<double>(values[n / 2 - 1]) + static_cast<double>(values[n / 2])) /
                       2.0;
}

// Plays one match from a clean start. The user profile, the clock, both random generators and the
// director are process-wide, so they are set again before the match is built; otherwise one trial
// would leak into the next and a seed would not stand for the same match.
Trial play(unsigned seed, float cap) {
    Trial trial;
    trial.seed = seed;
    User::resetToDefaults();
    User::COMPLETED_TUTORIAL = true;
    iocore::Time::reset();
    std::srand(seed);
    engine::sharedRandomEngine().seed(seed);
    engine::Director::getInstance()->reset();

    HeadlessMatch::Options options;
    // Counts 60 frames to a second, plus one: a cap of 300 s allows 18001 frames.
    options.frames = static_cast<int>(cap * 60.0f) + 1;
    HeadlessMatch match(options);
    if (!match.begin()) return trial;

    int samples = 0;
    double pellets = 0.0, zero = 0.0;
    float nextSample = 1.0f;
    bool sampledMass = false;
    for (int frame = 0; frame < options.frames && !match.isMatchOver(); ++frame) {
        match.step();
        OfflineGame* game = match.game();
        iocore::IOEngine* engine = iocore::IOEngine::instance;
        Player* local = game ? game->getLocalPlayer() : nullptr;
        if (!game || !engine || !local) break;
        const float now = iocore::Time::_time;
        // Death is checked before the sampling below, so a creature found dead on the frame that
        // reaches 60 s keeps massAt60 at 0.
        if (local->isDead()) {
            trial.died = true;
            trial.alive = now;
            break;
        }
        // Due times advance by whole seconds from the previous due time, not from now, so a late
        // frame does not shift the later ones. They run from 1 to 60, which makes at most 60
        // samples.
        if (now >= nextSample && now <= 60.0f && engine->_food) {
            nextSample += 1.0f;
            const engine::Rect view = game->viewRect();
            for (const auto& [id, pellet] : engine->_food->getPellets()) {
                if (!view.containsPoint(engine::Vec2(pellet.position.x, pellet.position.y)))
                    continue;
                pellets += 1.0;
                if (pellet.mass == 0) zero += 1.0;
            }
            // Counted even when no pellet was in view, so empty views pull the mean down.
            ++samples;
        }
        // Takes the mass once, on the first frame at or after 60 s.
        if (!sampledMass && now >= 60.0f) {
            trial.massAt60 = local->getMass();
            sampledMass = true;
        }
        trial.alive = now;
    }
    // Both figures pool the samples: views of 150 and 50 pellets, 50 of them worth nothing, give
    // 100 in view and a share of 50 / 200 = 0.25.
    trial.pelletsInView = samples ? pellets / samples : 0.0;
    trial.worthless = pellets > 0.0 ? zero / pellets : 0.0;
    engine::Director::getInstance()->reset();
    // The pointer is cleared along with the delete, so the next trial does not find a dangling
    // instance.
    if (iocore::IOEngine::instance) {
        delete iocore::IOEngine::instance;
        iocore::IOEngine::instance = nullptr;
    }
    return trial;
}

} // namespace

int main(int argc, char** argv) {
    int matches = 20;
    float cap = 300.0f;
    unsigned firstSeed = 1;
    std::string tuning;
    bool compiled = false;
    for (int i = 1; i < argc; ++i) {
        // An option that needs a value but comes last matches no branch and ends in the usage
        // message.
        const bool more = i + 1 < argc;
        if (!std::strcmp(argv[i], "--matches") && more) {
            matches = std::max(1, std::atoi(argv[++i]));
        } else if (!std::strcmp(argv[i], "--cap") && more) {
            // At least 61 s, so that the mass at 60 s can be taken before the cap: --cap 30 plays
            // 61.
            cap = std::max(61.0f, static_cast<float>(std::atof(argv[++i])));
        } else if (!std::strcmp(argv[i], "--first-seed") && more) {
            firstSeed = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        } else if (!std::strcmp(argv[i], "--tuning") && more) {
            tuning = argv[++i];
        } else if (!std::strcmp(argv[i], "--compiled")) {
            compiled = true;
        } else {
            std::fprintf(stderr,
                         "usage: %s [--matches N] [--cap SECONDS] [--first-seed S] "
                         "[--tuning FILE | --compiled]\n",
                         argv[0]);
            return 2;
        }
    }

    engine::AudioEngine::shared().disable();
    // The profile the matches write goes to a folder of the run's own.
    engine::ScratchDirectory scratch("zorvo-growth");
    if (scratch.created()) {
        engine::FileUtils::shared().setWritablePath(scratch.path());
        engine::SettingsStore::setSharedPath(scratch.path() + "/settings.json");
    }
    ResourcePaths::addSearchPaths(ZORVO_RESOURCE_DIR);
    Config::resetToDefaults();
    // The tuning is laid over the compiled-in values just restored. A --tuning file replaces
    // defaults.json rather than adding to it, and --compiled wins over --tuning in whatever order
    // they are given.
    if (!compiled) {
        if (tuning.empty()) {
            Config::applyConfig(Config::DEFAULTS_FILE);
        } else {
            Config::applyJSONConfig(engine::FileUtils::shared().getStringFromFile(tuning));
        }
    }
    Config::storeLocalBotNames();
    MissionsFile::load();

    engine::RendererConfig config;
    config.kind = engine::RendererKind::Null;
    std::unique_ptr<engine::Renderer> renderer = engine::createRenderer(config);
    engine::Director* director = engine::Director::getInstance();
    director->setFrameSize(1280.0f, 720.0f);
    director->setDesignResolutionSize(1280.0f, 720.0f);
    // The director gets a bare pointer while this function keeps ownership, hence the
    // setRenderer(nullptr) after the last match, before the renderer is destroyed.
    director->setRenderer(renderer.get());

    // The tuning a match changes for the rest of the process (the bomb speed) is put back
    // before each match.
    const std::string values = compiled ? "" : tuning;
    std::vector<Trial> trials;
    for (int m = 0; m < matches; ++m) {
        Config::resetToDefaults();
        if (!compiled) {
            if (values.empty()) {
                Config::applyConfig(Config::DEFAULTS_FILE);
            } else {
                Config::applyJSONConfig(engine::FileUtils::shared().getStringFromFile(values));
            }
        }
        Config::storeLocalBotNames();
        // Seeds are consecutive: --first-seed 5 with three matches plays 5, 6 and 7. Any one can
        // be played alone with --matches 1.
        const Trial t = play(firstSeed + static_cast<unsigned>(m), cap);
        std::printf("seed %3u: %5.1f pellets in view (%4.1f%% worth nothing), mass at 60 s %7u, "
                    "alive %6.1f s%s\n",
                    t.seed, t.pelletsInView, t.worthless * 100.0, t.massAt60,
                    static_cast<double>(t.alive), t.died ? "" : " (cap)");
        trials.push_back(t);
    }
    director->setRenderer(nullptr);

    // Each column gets its own median, so the summary figures need not come from the same match.
    std::vector<double> pellets, worthless, alive;
    std::vector<uint32_t> mass;
    int deadBefore60 = 0;
    for (const Trial& t : trials) {
        pellets.push_back(t.pelletsInView);
        worthless.push_back(t.worthless);
        alive.push_back(t.alive);
        // Only survivors enter the mass median: 0, 120 and 200 give 160 of two alive, with one
        // counted as dead.
        if (t.massAt60 > 0) {
            mass.push_back(t.massAt60);
        } else {
            ++deadBefore60;
        }
    }
    std::printf("tuning: %s\n", compiled         ? "compiled defaults"
                                : tuning.empty() ? "shipped defaults.json"
                                                 : tuning.c_str());
    std::printf("start mass %u; %d matches, cap %.0f s\n", Config::BASE_MASS, matches,
                static_cast<double>(cap));
    std::printf("median pellets in view %.1f (%.1f%% worth nothing)\n", median(pellets),
                median(worthless) * 100.0);
    std::printf("median mass at 60 s %.0f (of %zu alive then; %d died before)\n", median(mass),
                mass.size(), deadBefore60);
    // Matches stopped by the cap count with the time they reached, so when most creatures survive
    // this reads about the cap, not their true lifetime.
    std::printf("median time alive %.1f s\n", median(alive));
    return 0;
}
