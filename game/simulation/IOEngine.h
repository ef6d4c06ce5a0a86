#pragma once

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
class Timeline;
} // namespace engine
class Player;
class Bomb;
class NewFood;
class MissionManager;
class IMatchView;
class IMatchHud;
class IRuleEvents;

namespace iocore {

class IRandom;
class IOEngine;

// The bots' controllers, kept by the engine for the layer that drives them; the rules only
// ever forget a bot that left.
class IBotControllers {
public:
    virtual ~IBotControllers() = default;
    virtual void forget(int32_t botId) = 0;
};

// Names a match for work that runs later (a fuse, the end of a death animation): it resolves
// to the engine while that engine lives and to null for ever after, even when a new engine
// takes the old one's memory.
struct MatchHandle {
    uint32_t slot = 0;
    uint32_t generation = 0;
    IOEngine* get() const;
};

// One match: the rule systems in their order, one FIFO queue of command records per record type,
// the registries of players and bombs, the bot controllers and the food field, and everything
// else the rules read: the match clock, the random source, the timeline its world's actions run
// on, the hooks to whoever presents the match (view, HUD, rule events), the skin catalogue and
// the bomb speed derived at the start. The rules reach nothing else.
//
// The client's match is the current one, reached through IOEngine::instance, and building a new
// current engine disposes of the old; its clock is iocore::Time, which the code above the rules
// reads. A detached engine (a server room) touches neither: it keeps its own clock.
//
// The rule code reaches the registries, the bot controllers, the food field and the end-of-match
// callback directly, so those members are public.
class IOEngine {
public:
    enum class Role { Current, Detached };

    // The food field is owned here but built and freed by its own code, which keeps the engine
    // free of the food field's drawing; an engine without one simply has no pellets.
    using FoodFieldPtr = std::unique_ptr<NewFood, void (*)(NewFood*)>;

    static IOEngine* instance;

    // A current engine replaces (and destroys) the previous current one; a detached one stands
    // alone. The world is where the match's nodes go; its timeline is the match's.
    explicit IOEngine(engine::Node* world, Role role = Role::Current);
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

    // One frame step: advances the match clock by dt, then runs every system in order.
    void update(float dt);

    // ---- the clock ----
    // Seconds since the match started and the length of the last step.
    float time() const { return *_clockTime; }
    float delta() const { return *_clockDelta; }
    // Sets the clock (a match starting over, a test placing itself in time).
    void setClock(float time, float delta = 0.0f);

    // ---- the random source (the C library's generator unless given another) ----
    IRandom& random() const { return *_random; }
    int draw();
    // Not owned; null returns to the C library's generator.
    void setRandom(IRandom* random);

    // ---- hooks (not owned; each may be null, and the rules then skip what they would tell) ----
    IMatchView* view() const { return _view; }
    IMatchHud* hud() const { return _hud; }
    IRuleEvents* events() const { return _events; }
    void setView(IMatchView* view) { _view = view; }
    void setHud(IMatchHud* hud) { _hud = hud; }
    void setEvents(IRuleEvents* events) { _events = events; }

    // ---- what the match is played with ----
    // The skins bots and players are dressed from; null until the match sets it.
    const MissionManager* catalogue() const { return _catalogue; }
    void setCatalogue(const MissionManager* catalogue) { _catalogue = catalogue; }
    // The rate at which bomb zones grow, in units per second, fixed when the match starts.
    float bombSpeed() const { return _bombSpeed; }
    void setBombSpeed(float speed) { _bombSpeed = speed; }
    // Whether anybody ever sees this match's world. A game server's room is never drawn: the
    // rules then leave out what only changes pictures (trails, bomb zones and flashes, bursts,
    // creatures' walking and turning), and play exactly as they would drawn.
    bool isDrawn() const { return _drawn; }
    void setDrawn(bool drawn) { _drawn = drawn; }

    // ---- identity ----
    MatchHandle handle() const { return _handle; }
    bool isCurrent() const { return _role == Role::Current; }
    // The timeline the world's actions and schedules run on.
    engine::Timeline* timeline() const;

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
    Role _role;
    bool _drawn = true;
    MatchHandle _handle;
    float _ownTime = 0.0f;
    float _ownDelta = 0.0f;
    float* _clockTime; // iocore::Time's for the current engine, else the own ones
    float* _clockDelta;
    IRandom* _random;
    IMatchView* _view = nullptr;
    IMatchHud* _hud = nullptr;
    IRuleEvents* _events = nullptr;
    const MissionManager* _catalogue = nullptr;
    float _bombSpeed = 0.0f;

public:
    std::unique_ptr<IBotControllers> _bots; // created by the bot layer on its first decision
    std::function<void()> _onEndGame;       // set by the match right after it registers its systems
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
