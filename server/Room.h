#pragma once

#include "engine/base/Math.h"
#include "game/online/protocol.h"
#include "game/rules/RuleHooks.h"
#include "server/IdMap.h"
#include "server/IdPool.h"
#include "server/PelletIndex.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {
class Node;
class Timeline;
} // namespace engine
namespace iocore {
class IOEngine;
class RandomStream;
} // namespace iocore
class Bomb;
class MissionManager;
struct UneatenFood;
class Player;

namespace server {

// One arena: an iocore engine with the offline match's rule systems, its players (people on
// the network) and the bots that fill the room up to its size, stepped at a fixed rate.
//
// A room is a match of its own: a detached engine with its own clock, its own random generator
// (seeded from the settings) and its world's own timeline, which the room steps itself. Rooms
// share nothing through the rules, so any number live side by side in one process and each
// plays the same from the same seed whatever the others do.
//
// People's creatures move on the server as bots do (heading, speed, the arena rim); what their
// clients report is accepted only within what the creature's speed allows since the last
// report.
class Room {
public:
    struct Settings {
        int index = 0;
        int creatures = 10;  // bots fill the room up to this many creatures
        int maxPlayers = 50; // people
        float stepSeconds = 1.0f / 30.0f;
        const MissionManager* catalogue = nullptr; // skins; null for the process catalogue
        unsigned seed = 1;                         // of the room's random draws
        // Whether the room's world is dressed for a screen (trails, bomb zones, walking feet).
        // Nobody sees a server's rooms; the rules play the same either way.
        bool drawn = false;
    };

    // What a step produced that clients must hear about.
    struct Events {
        std::vector<protocol::PlayerRecord> joined; // new creatures: PLAYER_INIT to everyone
        std::vector<uint16_t> removed;              // creatures gone without a kill
        std::vector<protocol::PlayerKilled> killed;
    };

    // The answer to a pellet a client says its creature touched.
    struct Meal {
        bool approved = false;
        uint16_t units = 0; // food units gained (the pellet's mass over the base food mass)
    };

    // A pellet that left the arena, for the clients that see the place.
    struct FoodRemoval {
        uint64_t step;
        uint32_t id;
        int16_t x, y;
    };

    // A pellet that came into the arena, for the clients that see the place.
    struct FoodSpawn {
        uint64_t step;
        uint32_t id;
        int16_t x, y;
        uint8_t value; // food units
    };

    // How a client's reported position was taken.
    enum class Claim { Accepted, Clamped, Ignored };

    // A person's reports move its creature within a budget of distance: it grows with the
    // room's time by the top speed x CLAIM_TOLERANCE (the client's own integration runs a little
    // ahead, and the margin lets the server catch up after a clamp), each report spends the way
    // it moved, and what is left unspent is kept only up to CLAIM_SLACK (latency jitter). So
    // between any two reports the creature runs at most the top speed x the tolerance x the
    // time between them, plus the slack once, however many reports came in between.
    static constexpr float CLAIM_TOLERANCE = 1.25f;
    static constexpr float CLAIM_SLACK = 40.0f;
    // Reports further apart than this are measured as if they were this far apart: a client
    // that fell silent may not jump across the arena when it speaks again.
    static constexpr float CLAIM_MAX_GAP = 1.0f;
    // How far a client's creature may have run between touching a pellet and the server
    // measuring the touch: the client eats where it is, and its report reaches the server up
    // to about a state interval (a tenth of a second) later, or a few frames more when other
    // events of that frame went first.
    static constexpr float EAT_LEAD_SECONDS = 0.1f;
    // How long removed and new pellets are remembered for the clients' updates.
    static constexpr float FOOD_LOG_SECONDS = 2.0f;
    static constexpr float FOOD_REDRAW_SECONDS = 10.0f;

    explicit Room(Settings settings);
    ~Room();
    Room(const Room&) = delete;
    Room& operator=(const Room&) = delete;

    // ---- people ----
    // What a person's join holds before its creature exists: the player id (taken from the
    // room's ids) and the spot the creature will start on. It takes no place in the room.
    struct Reservation {
        uint16_t id = 0; // 0: no id was left
        engine::Vec2 spot;
    };
    Reservation reserve();
    // Gives back the id of a reservation that never became a creature.
    void cancel(const Reservation& reservation);
    // The creature of a reservation, at its spot; 0 when the room is full (the reservation
    // still holds its id then).
    uint16_t addPlayer(const std::string& name, uint8_t skinId, const Reservation& reservation);
    // A new creature for a person at a free spot; 0 when the room is full.
    uint16_t addPlayer(const std::string& name, uint8_t skinId);
    // The person left: the creature goes (its bombs fizzle) and a bot may take its place.
    void removePlayer(uint16_t id);
    // Position, heading and boost from a client report; the position is clamped to what the
    // creature's budget allows (see CLAIM_SLACK) and kept inside the arena. Without
    // `takePosition` (a client that cannot know yet where its creature is) only heading and
    // boost are taken, and the creature's own position counts as the last report.
    Claim applySnapshot(uint16_t id, const protocol::Snapshot& snapshot, bool takePosition = true);
    // A bomb drop the client asked for; false when no slot is free or the spot is taken (no
    // bomb then). The drop happens in the next step.
    bool requestBombDrop(uint16_t id);
    // A pellet the person's client says its creature touched (people's creatures eat only
    // this way; bots eat in the room's own food check). Approved when the pellet lies in the
    // field and touches the creature as the field's eating measures it, allowing for
    // EAT_LEAD_SECONDS of the creature's top speed: the pellet then leaves the field (and the
    // food log tells the clients that know it) and the creature gains its mass.
    Meal eatPellet(uint16_t id, uint32_t foodId);

    // ---- time ----
    void step();
    uint64_t stepCount() const { return _steps; }
    float now() const;

    // ---- reading ----
    Events takeEvents();
    // Every creature, as JOIN_ACCEPTED lists them.
    std::vector<protocol::PlayerRecord> roster() const;
    std::vector<protocol::ScoreRecord> scores() const;
    const std::deque<FoodRemoval>& foodLog() const { return _foodLog; }
    uint64_t foodLogStart() const { return _foodLogStart; } // absolute index of foodLog()[0]
    const std::deque<FoodSpawn>& spawnLog() const { return _spawnLog; }
    uint64_t spawnLogStart() const { return _spawnLogStart; } // absolute index of spawnLog()[0]
    // Every pellet of the field, by cell.
    const PelletIndex& pelletIndex() const { return _pelletIndex; }

    // Where each creature and each bomb of the room is, in a flat list each, for the clients'
    // views: every view query looks at all of them, and reading the creatures and bombs
    // themselves (large objects all over the heap) was most of its time. Made anew after a step
    // or when people came or went, and kept up by the room's own changes between steps (a
    // report moving a person, a meal growing it).
    struct CreatureSighting {
        Player* player;
        engine::Vec2 position;
        uint16_t id;
        uint16_t bombRadius;
        bool dead;
    };
    struct BombSighting {
        Bomb* bomb;
        engine::Vec2 position;
        uint32_t id;
        uint16_t radius;
        uint16_t owner;
    };
    const std::vector<CreatureSighting>& creatureSightings() const;
    const std::vector<BombSighting>& bombSightings() const;
    Player* player(uint16_t id) const;
    // The skin id the creature is shown in (what its client asked for; a bot's own).
    uint8_t skinOf(uint16_t id) const;
    iocore::IOEngine& engine() const { return *_engine; }
    int index() const { return _settings.index; }
    int people() const { return static_cast<int>(_people.size()); }
    int bots() const;
    int freeSlots() const { return _settings.maxPlayers - people(); }
    bool isPerson(uint16_t id) const { return _personFlags[id]; }
    size_t pelletCount() const;

    // The bots this room should have now: its size less the people in it.
    int botDemand() const;

private:
    static constexpr size_t ID_COUNT = 0x10000;
    void setSkin(uint16_t id, uint8_t skin) {
        _skins[id] = skin;
        _skinned[id] = true;
    }
    void forgetSkin(uint16_t id) {
        _skins[id] = 0;
        _skinned[id] = false;
    }

    struct Person {
        engine::Vec2 anchor; // last accepted report
        float anchorTime = 0.0f;
        bool boosting = false;
        float budget = CLAIM_SLACK; // distance left unspent at the last report
    };
    // What the rules ask of the match: on a server the whole arena is in view.
    class View : public IMatchView {
    public:
        bool isVisible(const CRBounds&) const override { return true; }
        void updateScoreboard() override {}
    };
    // What the room hears from the rules: the kills of the step, for its clients.
    class Hearing : public IRuleEvents {
    public:
        struct Kill {
            int32_t victimId;
            int32_t killerId;
        };
        void killed(int32_t killerId, int32_t victimId, engine::Vec2) override {
            kills.push_back(Kill{victimId, killerId});
        }
        std::vector<Kill> kills;
    };

    const MissionManager& catalogue() const;
    // The creature's speed multiplier at its fastest since the last report (the boost counts
    // while the client has been boosting).
    float topSpeed(const Player& player, const Person& person) const;
    void applyHeadingAndBoost(Player& player, Person& person, const protocol::Snapshot& snapshot);
    void playerPass(float dt);
    void eat(Player* player);
    void retireBots();
    void noteDeparture(uint16_t id);
    void noteMeal(uint32_t id, const UneatenFood& pellet);
    void refreshSightings() const;
    // A person's creature moved or grew between steps.
    void noteChanged(const Player& player);
    engine::Vec2 freeSpot(uint16_t radius) const;

    Settings _settings;
    View _view;
    Hearing _hearing;
    std::unique_ptr<iocore::RandomStream> _random;
    engine::Node* _world = nullptr;        // one reference
    engine::Timeline* _timeline = nullptr; // the world's; held by it
    iocore::IOEngine* _engine = nullptr;
    IdPool _ids;
    float _nextTickTime = 0.0f;
    float _nextFoodCheckTime = 0.0f;
    float _nextRedrawTime;
    uint64_t _steps = 0;
    IdMap<Person> _people;
    // By player id (ids are 16-bit), so that the loops over every creature of a step and of a
    // client's view look them up without hashing: whether it is a person's, and the skin id it
    // is shown in (for every creature the room has told its clients of).
    std::vector<bool> _personFlags = std::vector<bool>(ID_COUNT, false);
    std::vector<uint8_t> _skins = std::vector<uint8_t>(ID_COUNT, 0);
    std::vector<bool> _skinned = std::vector<bool>(ID_COUNT, false);
    std::unordered_map<uint16_t, int> _pendingDrops; // drops asked for since the last step
    Events _events;
    std::deque<FoodRemoval> _foodLog;
    uint64_t _foodLogStart = 0;
    std::deque<FoodSpawn> _spawnLog;
    uint64_t _spawnLogStart = 0;
    PelletIndex _pelletIndex;
    mutable std::vector<CreatureSighting> _creatureSightings;
    mutable std::vector<BombSighting> _bombSightings;
    mutable bool _sightingsStale = true;
    mutable uint64_t _creaturesRevision = ~uint64_t{0}; // of the registry the list was made from
};

} // namespace server
