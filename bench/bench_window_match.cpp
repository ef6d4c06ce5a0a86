// A whole offline match in a real window, the local player flown by the autopilot, paced as the
// game's window loop paces itself (sleep out what is left of 1/60 s after presenting): the frame
// rate and the share of frames whose work took longer than a 60 Hz frame, with one line per
// frame in a log so that slow frames can be told apart by what they did.
//
// Every frame steps the match by exactly 1/60 s with a fixed seed, so runs play the same match
// whatever the machine's speed and differ only in time. A frame's work is split into the rules
// (the director's step without a renderer), the submission (the scene's visit, batching and the
// GL calls) and the presentation (the buffer swap: on a software rasteriser the wait for the
// pixels and their copy to the window). Beside the times, each line says how many glyph
// pictures were rasterised in that frame and how many texture bytes were handed to GL.
//
//   bench_window_match [--frames N] [--seed S] [--creatures N] [--log FILE]
//
// Needs a display (Xvfb will do); no figure here is asserted anywhere.
#include "engine/audio/AudioEngine.h"
#include "engine/director/Director.h"
#include "engine/render/FontAtlas.h"
#include "engine/render/RendererFactory.h"
#include "engine/render/Texture2D.h"
#include "game/app/HeadlessMatch.h"
#include "game/config/Config.h"

#include "bench/BenchGame.h"

#include <GLES2/gl2.h>
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int WIDTH = 1280;
constexpr int HEIGHT = 720;
constexpr double INTERVAL = 1.0 / 60.0;
constexpr double BUDGET_MS = 1000.0 / 60.0;

struct Frame {
    double intervalMs = 0; // from this frame's start to the next one's
    double rulesMs = 0, submitMs = 0, presentMs = 0;
    size_t glyphs = 0;     // glyph pictures rasterised in the frame
    uint64_t uploaded = 0; // texture bytes handed to GL in the frame
    int atlasSide = 0;     // the largest glyph atlas after the frame
    uint32_t drawCalls = 0, vertices = 0;
    double workMs() const { return rulesMs + submitMs + presentMs; }
};

struct Args {
    int frames = 5400;
    unsigned seed = 7;
    int creatures = 0; // 0: the shipped tuning's
    std::string log;
};

bool parse(int argc, char** argv, Args& args) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc) return false;
        const char* v = argv[++i];
        if (a == "--frames") {
            args.frames = std::max(1, std::atoi(v));
        } else if (a == "--seed") {
            args.seed = static_cast<unsigned>(std::strtoul(v, nullptr, 10));
        } else if (a == "--creatures") {
            args.creatures = std::max(0, std::atoi(v));
        } else if (a == "--log") {
            args.log = v;
        } else {
            return false;
        }
    }
    return true;
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const size_t i = std::min(values.size() - 1, static_cast<size_t>(p * (values.size() - 1)));
    return values[i];
}

} // namespace

int main(int argc, char** argv) {
    Args args;
    if (!parse(argc, argv, args)) {
        std::fprintf(stderr, "usage: bench_window_match [--frames N] [--seed S] [--creatures N] "
                             "[--log FILE]\n");
        return 2;
    }
    engine::AudioEngine::shared().disable(); // a benchmark needs no sound device
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "bench_window_match: no SDL video: %s\n", SDL_GetError());
        return 1;
    }
    engine::RendererConfig config;
    config.kind = engine::RendererKind::Window;
    config.width = WIDTH;
    config.height = HEIGHT;
    config.title = "Zorvo (window benchmark)";
    std::unique_ptr<engine::Renderer> renderer = engine::createRenderer(config);
    if (!renderer) {
        SDL_Quit();
        return 1;
    }
    std::printf("GL: %s, %dx%d\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
                renderer->pixelWidth(), renderer->pixelHeight());
    engine::Director* director = engine::Director::getInstance();
    director->reset();
    director->setFrameSize(static_cast<float>(renderer->pixelWidth()),
                           static_cast<float>(renderer->pixelHeight()));
    director->setDesignResolutionSize(WIDTH, HEIGHT);
    director->setAnimationInterval(INTERVAL);

    benchgame::loadShippedGame("zorvo-bench-window-match.json");
    if (args.creatures > 0) {
        // At the shipped density: the arena grows with the head count.
        const double shipped = static_cast<double>(Config::MAX_PLAYER_COUNT) + 1.0;
        Config::MAP_RADIUS = static_cast<uint32_t>(static_cast<double>(Config::MAP_RADIUS) *
                                                   std::sqrt(args.creatures / shipped));
        Config::MAX_PLAYER_COUNT = static_cast<uint32_t>(args.creatures - 1);
    }
    std::srand(args.seed);

    HeadlessMatch::Options options;
    options.frames = args.frames;
    HeadlessMatch match(options);
    if (!match.begin()) {
        std::fprintf(stderr, "bench_window_match: the offline match could not be set up\n");
        return 1;
    }

    using Clock = std::chrono::steady_clock;
    auto ms = [](Clock::duration d) {
        return std::chrono::duration<double, std::milli>(d).count();
    };
    std::vector<Frame> frames;
    frames.reserve(static_cast<size_t>(args.frames));
    const auto runStart = Clock::now();
    auto previousStart = runStart;
    bool closed = false;
    for (int i = 0; i < args.frames && !match.isMatchOver() && !closed; ++i) {
        SDL_Event event;
        while (SDL_PollEvent(&event))
            if (event.type == SDL_QUIT) closed = true;
        const auto start = Clock::now();
        if (!frames.empty()) frames.back().intervalMs = ms(start - previousStart);
        previousStart = start;
        const size_t glyphsBefore = engine::FontAtlasCache::shared().stats().rasterised;
        const uint64_t uploadedBefore = engine::Texture2D::uploadedBytes();

        director->setRenderer(nullptr);
        match.step();
        const auto ruled = Clock::now();
        director->setRenderer(renderer.get());
        director->drawScene();
        const auto submitted = Clock::now();
        renderer->present();
        const auto presented = Clock::now();

        Frame f;
        f.rulesMs = ms(ruled - start);
        f.submitMs = ms(submitted - ruled);
        f.presentMs = ms(presented - submitted);
        const engine::FontAtlasCache::Stats atlases = engine::FontAtlasCache::shared().stats();
        f.glyphs = atlases.rasterised - glyphsBefore;
        f.uploaded = engine::Texture2D::uploadedBytes() - uploadedBefore;
        f.atlasSide = atlases.largestSide;
        f.drawCalls = renderer->lastFrameStats().drawCalls;
        f.vertices = renderer->lastFrameStats().vertices;
        frames.push_back(f);

        const double remaining =
            INTERVAL - std::chrono::duration<double>(presented - start).count();
        if (remaining > 0.001) SDL_Delay(static_cast<uint32_t>(remaining * 1000.0));
    }
    const auto runEnd = Clock::now();
    if (!frames.empty()) frames.back().intervalMs = ms(runEnd - previousStart);
    director->setRenderer(nullptr);

    if (!args.log.empty()) {
        if (std::FILE* log = std::fopen(args.log.c_str(), "w")) {
            std::fprintf(log, "frame,interval_ms,work_ms,rules_ms,submit_ms,present_ms,glyphs,"
                              "uploaded_bytes,atlas_side,draw_calls,vertices\n");
            for (size_t i = 0; i < frames.size(); ++i) {
                const Frame& f = frames[i];
                std::fprintf(log, "%zu,%.3f,%.3f,%.3f,%.3f,%.3f,%zu,%llu,%d,%u,%u\n", i,
                             f.intervalMs, f.workMs(), f.rulesMs, f.submitMs, f.presentMs, f.glyphs,
                             static_cast<unsigned long long>(f.uploaded), f.atlasSide, f.drawCalls,
                             f.vertices);
            }
            std::fclose(log);
        } else {
            std::fprintf(stderr, "bench_window_match: cannot write %s\n", args.log.c_str());
        }
    }

    std::vector<double> work, rules, submit, present;
    size_t over = 0, overWithGlyphs = 0, overWithUploads = 0, framesWithGlyphs = 0;
    for (const Frame& f : frames) {
        work.push_back(f.workMs());
        rules.push_back(f.rulesMs);
        submit.push_back(f.submitMs);
        present.push_back(f.presentMs);
        if (f.glyphs > 0) ++framesWithGlyphs;
        if (f.workMs() > BUDGET_MS) {
            ++over;
            if (f.glyphs > 0) ++overWithGlyphs;
            if (f.uploaded > 0) ++overWithUploads;
        }
    }
    const double wall = std::chrono::duration<double>(runEnd - runStart).count();
    const double n = static_cast<double>(std::max<size_t>(1, frames.size()));
    std::printf("frames %zu in %.2f s: %.1f fps; %.1f %% of frames worked over %.1f ms\n",
                frames.size(), wall, static_cast<double>(frames.size()) / wall,
                100.0 * static_cast<double>(over) / n, BUDGET_MS);
    std::printf("work ms: median %.2f, p95 %.2f, p99 %.2f, worst %.2f\n", percentile(work, 0.5),
                percentile(work, 0.95), percentile(work, 0.99), percentile(work, 1.0));
    std::printf("median ms: rules %.2f, submit %.2f, present %.2f; p99: %.2f, %.2f, %.2f\n",
                percentile(rules, 0.5), percentile(submit, 0.5), percentile(present, 0.5),
                percentile(rules, 0.99), percentile(submit, 0.99), percentile(present, 0.99));
    std::printf("frames rasterising glyphs %zu; over budget %zu, of which %zu rasterised glyphs "
                "and %zu uploaded textures; largest atlas %d\n",
                framesWithGlyphs, over, overWithGlyphs, overWithUploads,
                frames.empty() ? 0 : frames.back().atlasSide);
    if (!frames.empty())
        std::printf("last frame: %u draw calls, %u vertices\n", frames.back().drawCalls,
                    frames.back().vertices);
    director->reset();
    renderer.reset();
    SDL_Quit();
    return 0;
}
