#pragma once

#include "game/match/AI.h"
#include "game/simulation/Bin.h"
#include "game/simulation/Commands.h"
#include "game/simulation/ISystem.h"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <typeindex>
#include <vector>

namespace engine {
class Node;
}
class Player;
class Bomb;
class NewFood;

namespace iocore {

// The simulation core of one match: the rule systems in their order, one FIFO queue of command
// records per record type, the registries of players and bombs, the bot controllers and the
// food field. Exactly one engine is current while a match scene lives; it is reached through
// IOEngine::instance, and building a new one disposes of the old.
//
// The rule code reaches the registries, the bot controllers, the food field and the end-of-match
// callback directly, so those members are public.
class IOEngine {
public:
    // The food field is owned here but built and freed by its own code, which keeps the engine
    // free of the food field's drawing; an engine without one simply has no pellets.
    using FoodFieldPtr = std::unique_ptr<NewFood, void (*)(NewFood*)>;

    static IOEngine* instance;

    // Makes the new engine current, destroying the previous one if there is one.
    explicit IOEngine(engine::Node* world);
    ~IOEngine();
    IOEngine(const IOEngine&) = delete;
    IOEngine& operator=(const IOEngine&) = delete;

    // Appends a system (taking ownership); systems run in the order they were added.
    void addSystem(ISystem* system);
    size_t getSystemCount() const { return _systems.size(); }

    // Queues a copy of the record at the back of the queue of its own type.
    template <std::derived_from<ICommand> T> void pushCommand(T command);

    // Takes the front record of T's queue into *out and returns how many were queued before
    // (1 for the last one); returns 0 and leaves *out untouched when the queue is empty. The
    // caller owns the record and deletes it:
    //     T* record; while (engine->popCommand(&record) > 0) { ...; delete record; }
    template <std::derived_from<ICommand> T> int popCommand(T** out);

    // One frame step: advances the simulation clock by dt, then runs every system in order.
    void update(float dt);

    // Runs the match's end-of-match callback.
    void endGame();

    // Attaches the node to the world unless it already has a parent.
    void addChild(engine::Node* node);
    // Attaches the node to the world with the given drawing order.
    void addChild(engine::Node* node, int localZOrder);

    void setLocalPlayer(Player* player) { _localPlayer = player; }
    Player* getLocalPlayer() const { return _localPlayer; }
    engine::Node* getWorld() const { return _world; }

private:
    struct CommandQueue {
        std::deque<ICommand*> records;
        // Records are not polymorphic, so each queue remembers how to delete its own type.
        void (*destroy)(ICommand*) = nullptr;
    };
    template <typename T> CommandQueue& queueOf();

    std::vector<std::unique_ptr<ISystem>> _systems;
    std::map<std::type_index, CommandQueue> _commandQueues;
    engine::Node* _world;           // not owned
    Player* _localPlayer = nullptr; // not owned

public:
    std::map<int32_t, AI> _bots;      // created on first access by the bot brain
    std::function<void()> _onEndGame; // set by the match right after it registers its systems
    bin<Player> _players;
    bin<Bomb> _bombs;
    FoodFieldPtr _food{nullptr, nullptr};
};

template <typename T> IOEngine::CommandQueue& IOEngine::queueOf() {
    auto [it, created] = _commandQueues.try_emplace(std::type_index(typeid(T)));
    if (created) it->second.destroy = [](ICommand* record) { delete static_cast<T*>(record); };
    return it->second;
}

template <std::derived_from<ICommand> T> void IOEngine::pushCommand(T command) {
    queueOf<T>().records.push_back(new T(command));
}

template <std::derived_from<ICommand> T> int IOEngine::popCommand(T** out) {
    CommandQueue& queue = queueOf<T>();
    if (queue.records.empty()) return 0;
    int queued = static_cast<int>(queue.records.size());
    *out = static_cast<T*>(queue.records.front());
    queue.records.pop_front();
    return queued;
}

} // namespace iocore
