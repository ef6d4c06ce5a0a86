#include "game/simulation/IOEngine.h"

#include "engine/scene/Node.h"
#include "game/simulation/Time.h"

namespace iocore {

IOEngine* IOEngine::instance = nullptr;

IOEngine::IOEngine(engine::Node* world) : _world(world) {
    // The previous match's engine goes first, so that its systems, records and registries
    // never overlap with this one's.
    if (instance) delete instance;
    instance = this;
}

IOEngine::~IOEngine() {
    for (auto& system : _systems) system.reset();
    for (auto& [type, queue] : _commandQueues) {
        for (ICommand* record : queue.records) queue.destroy(record);
        queue.records.clear();
    }
    _food.reset();
    // Fuse actions still running on a bomb would push into a dead engine.
    _bombs.stopAllActions();
    _bombs.clear();
    _players.stopAllActions();
    _players.clear();
    _onEndGame = nullptr;
    _bots.clear();
    _commandQueues.clear();
    _systems.clear();
    // The owner is expected to reset the pointer too; doing it here as well means a forgotten
    // reset cannot turn the next engine's construction into a double delete.
    if (instance == this) instance = nullptr;
}

void IOEngine::addSystem(ISystem* system) {
    if (system) _systems.emplace_back(system);
}

void IOEngine::update(float dt) {
    Time::_delta = dt;
    Time::_time += dt;
    // Indexed with the size re-read after every call: a system registered during the step
    // still runs in this step.
    for (size_t i = 0; i < _systems.size(); ++i) _systems[i]->execute();
}

void IOEngine::endGame() {
    if (_onEndGame) _onEndGame();
}

void IOEngine::addChild(engine::Node* node) {
    if (!node || !_world || node->getParent()) return;
    _world->addChild(node);
}

void IOEngine::addChild(engine::Node* node, int localZOrder) {
    if (!node || !_world) return;
    _world->addChild(node, localZOrder);
}

} // namespace iocore
