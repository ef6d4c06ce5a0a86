// Frame cost of the scene graph and the action manager: N nodes, each running
// RepeatForever(Sequence(MoveBy, MoveBy)), stepped at 60 frames per second, with no renderer
// (actions and scheduler only) and with the null back end (adds the tree visit).
#include "engine/actions/Actions.h"
#include "engine/director/Director.h"
#include "engine/render/RendererFactory.h"
#include "engine/scene/Scene.h"

#include <benchmark/benchmark.h>

using namespace engine;

namespace {

void buildScene(int count) {
    Director* director = Director::getInstance();
    director->reset();
    Scene* scene = Scene::create();
    for (int i = 0; i < count; ++i) {
        Node* node = Node::create();
        node->setPosition(static_cast<float>(i % 100), static_cast<float>(i / 100));
        node->runAction(RepeatForever::create(
            Sequence::create(MoveBy::create(0.5f, {10, 0}), MoveBy::create(0.5f, {-10, 0}))));
        scene->addChild(node);
    }
    director->runWithScene(scene);
    director->step(0.0f);
}

void stepFrames(benchmark::State& state, Renderer* renderer) {
    const int count = static_cast<int>(state.range(0));
    buildScene(count);
    Director* director = Director::getInstance();
    director->setRenderer(renderer);
    for (auto _ : state) director->step(1.0f / 60.0f);
    state.counters["nodes"] = count;
    director->reset();
}

void BM_StepActionsOnly(benchmark::State& state) {
    stepFrames(state, nullptr);
}

void BM_StepWithNullRenderer(benchmark::State& state) {
    RendererConfig config;
    config.kind = RendererKind::Null;
    std::unique_ptr<Renderer> renderer = createRenderer(config);
    if (!renderer) {
        state.SkipWithError("the null back end is not available");
        return;
    }
    stepFrames(state, renderer.get());
}

} // namespace

BENCHMARK(BM_StepActionsOnly)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StepWithNullRenderer)->Arg(10000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
