#include "game/simulation/IOEngine.h"

#include "engine/scene/Node.h"
#include "game/config/Config.h"
#include "game/simulation/Random.h"
#include "game/simulation/Time.h"

#include <vector>

namespace iocore {

IOEngine* IOEngine::instance = nullptr;

namespace {

// The live engines by handle slot. A slot's generation grows each time its engine goes, so an
// old handle never resolves to a newer engine in the same slot.
struct HandleSlot {
    IOEngine* engine = nullptr;
    uint32_t generation = 1;
};

std::vector<HandleSlot>& handleSlots() {
    static std::vector<HandleSlot> slots;
    return slots;
}

MatchHandle takeHandle(IOEngine* engine) {
    auto& slots = handleSlots();
    for (size_t i = 0; i < slots.size(); ++i) {
        if (!slots[i].engine) {
            slots[i].engine = engine;
            return MatchHandle{static_cast<uint32_t>(i), slots[i].generation};
        }
    }
    slots.push_back(HandleSlot{engine, 1});
    return MatchHandle{static_cast<uint32_t>(slots.size() - 1), 1};
}

void giveHandle(MatchHandle handle) {
    auto& slots = handleSlots();
    if (handle.slot >= slots.size()) return;
    slots[handle.slot].engine = nullptr;
    ++slots[handle.slot].generation;
}

} // namespace

IOEngine* MatchHandle::get() const {
    const auto& slots = handleSlots();
    if (slot >= slots.size() || slots[slot].generation != generation) return nullptr;
    return slots[slot].engine;
}

IOEngine::IOEngine(engine::Node* world, Role role)
    : _world(world), _role(role), _clockTime(role == Role::Current ? &Time::_time : &_ownTime),
      _clockDelta(role == Role::Current ? &Time::_delta : &_ownDelta), _random(&CRandom::shared()),
      _bombSpeed(Config::BOMB_RPS) {
    if (_role == Role::Current) {
        // The previous match's engine goes first, so that its systems, records and
        // registries never overlap with this one's.
        if (instance) delete instance;
        instance = this;
    }
    _handle = takeHandle(this);
}

IOEngine::~IOEngine() {
    // Deferred work of this match resolves to nothing from now on.
    giveHandle(_handle);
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
    _bots.reset();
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
    *_clockDelta = dt;
    *_clockTime += dt;
    // Indexed with the size re-read after every call: a system registered during the step
    // still runs in this step.
    for (size_t i = 0; i < _systems.size(); ++i) _systems[i]->execute();
}

void IOEngine::setClock(float time, float delta) {
    *_clockTime = time;
    *_clockDelta = delta;
}

int IOEngine::draw() {
    return _random->next();
}

void IOEngine::setRandom(IRandom* random) {
    _random = random ? random : &CRandom::shared();
}

engine::Timeline* IOEngine::timeline() const {
    return _world ? _world->getTimeline() : nullptr;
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
