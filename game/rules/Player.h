#pragma once

#include "engine/base/Math.h"
#include "game/progression/Skin.h"
#include "game/simulation/Entity.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace engine {
class Label;
class Node;
class Sprite;
} // namespace engine

namespace iocore {
class IRandom;
class Streak;
} // namespace iocore

class MissionManager;

// The crown the leader wears on its body.
class Crown {
public:
    // Creates the crown sprite for a body of content height h (null when the picture is
    // missing) and remembers it.
    engine::Sprite* initSprite(float bodyHeight);
    engine::Sprite* getSprite() const { return _sprite; }
    void clear() { _sprite = nullptr; }

private:
    engine::Sprite* _sprite = nullptr; // a child of the body while worn
};

// A creature in a match: the local player, a bot or a remote player. It owns its mass and the
// sizes derived from it, its heading and speed, its status flags, the bookkeeping of its bomb
// slots and its look (body, four walking feet, name label, optional crown, boost trail). It
// moves itself once per frame, straight ahead, and never leaves the circular arena; everything
// else that changes it is done by the rule systems through the operations below.
class Player : public Entity {
public:
    // Called when the death animation has finished, with the player's radius and its mass in
    // food units; the kill rules scatter that much food.
    using FoodDropCallback = std::function<void(uint16_t radius, int32_t foodUnits)>;
    // Makes the burst shown where a player died (position, colour, size); the caller adds the
    // node it returns to the world. Null means no burst.
    using ExplosionFactory =
        std::function<engine::Node*(engine::Vec2 position, engine::Color4F colour, int16_t size)>;

    // Auto-released, or null when initialisation fails. The creator calls setSprite next.
    static Player* create(uint32_t id, const std::string& name);

    Player();
    ~Player() override;

    using Entity::init;
    virtual bool init(uint32_t id, const std::string& name);

    // The per-frame movement and animation step at match time `now` (the feet swing with it);
    // the middle value is ignored (the match passes 1).
    virtual void update(float dt, float unused, float now);
    void update(float dt) override { update(dt, 1.0f, 0.0f); }

    // Also takes the trail out of the world: it is a child of the world, not of the player.
    void removeFromParentAndCleanup(bool cleanup) override;

    // ---- creation and look ----
    const std::string& getName() const { return _name; }
    // The name, or "An Unnamed Zorvo" when it is empty.
    std::string getDisplayName() const;
    // Builds the body, feet and label from the skin (a random default look when the skin has id
    // 0 or its picture is missing) and applies the current mass. The skin is copied, so the
    // caller's record may go away. The one-argument form dresses from the process catalogue.
    void setSprite(const Skin& skin, const MissionManager& catalogue, iocore::IRandom& random);
    // The look actually worn (the default look it fell back to, if it did).
    const Skin& getSkin() const { return _skin; }
    // Creates the boost trail as a child of the given node (the match's world), drawing order 1.
    void initStreak(engine::Node* parent);
    iocore::Streak* getStreak() const { return _streak; }
    void initializeCrown();
    void destroyCrown();
    bool hasCrown() const { return _hasCrown; }
    // The body sprite (null before setSprite, or when no picture could be made).
    engine::Sprite* getSprite() const { return _sprite; }
    engine::Node* getFeetNode() const { return _feetNode; }
    const std::vector<engine::Sprite*>& getFeet() const { return _feet; }
    engine::Label* getNameLabel() const { return _nameLabel; }
    // The largest scale the name label may take (the view keeps names of huge creatures to a
    // readable size on screen); the label shrinks at once when it is above the new limit.
    void setNameScaleLimit(float limit);
    float getNameScaleLimit() const { return _nameScaleLimit; }
    // The scale the label grows to with the body, before the limit.
    float getNaturalNameScale() const { return _naturalNameScale; }

    // ---- mass and score ----
    // Sets the mass and everything derived from it: bomb radius, score, radius, scale, label
    // and drawing order.
    void setMass(uint32_t mass);
    // Showing a creature again first gives it the size its mass now calls for.
    void setVisible(bool visible) override;
    // Adds the amount; a loss larger than the mass leaves 0 rather than wrapping round.
    void eat(int32_t amount);
    uint32_t getMass() const { return _mass; }
    uint16_t getBombRadius() const { return _bombRadius; }
    uint16_t getBaseRadius() const { return _baseRadius; }
    uint32_t getScore() const { return _score; }
    void setScore(uint32_t score) { _score = score; }
    int32_t getRank() const { return _rank; }
    void setRank(int32_t rank) { _rank = rank; }

    // ---- movement and status ----
    // Whole degrees counter-clockwise from +x; the body turns to 90 - angle over 0.15 s while
    // boosting, else 0.2 s.
    void setAngle(int16_t degrees);
    // The heading as an unsigned 16-bit value; callers read it back as a signed angle.
    uint16_t getAngle() const { return static_cast<uint16_t>(_angle); }
    // Places the ghost 0.1 s ahead of the position along the angle; a ghost farther than the
    // teleport distance moves the player there at once.
    void setTargetPosition(engine::Vec2 position, int16_t angle);
    engine::Vec2 getGhostPosition() const { return _ghostPosition; }
    // In tenths: 10 is the base speed. Also retunes the trail's fade.
    void setSpeedMultiplier(int8_t tenths);
    float getSpeedMultiplier() const { return _speedMultiplier; }
    uint8_t getFlags() const { return _flags; }
    void setFlags(uint8_t flags) { _flags = flags; }
    void setFlag(uint8_t flag) { _flags = static_cast<uint8_t>(_flags | flag); }
    void clearFlag(uint8_t flag) { _flags = static_cast<uint8_t>(_flags & ~flag); }
    // True when every bit of the argument is set.
    bool hasFlag(uint8_t flag) const { return (_flags & flag) == flag; }
    // The look of danger: true tints the body, false restores white and counts one escape.
    // It does not touch the danger mark below.
    void setInDanger(bool inDanger);
    // The mark the bomb-slow pass keeps while the player touches a foreign bomb.
    bool isInDanger() const { return _inDanger; }
    void markInDanger(bool inDanger) { _inDanger = inDanger; }
    void kill() { _dead = true; }
    bool isDead() const { return _dead; }

    // ---- counters read at match end ----
    // Bombs laid or fed: one per press that used a slot. Slots coming back, or going with a
    // bomb the server refused, are no drops.
    int32_t getBombCounter() const { return _bombCounter; }
    void countDrop() { ++_bombCounter; }
    // One per time the player stopped touching a foreign bomb.
    int32_t getEscapeCounter() const { return _escapeCounter; }

    // ---- bomb slots ----
    void incActiveBombs(int32_t n);
    int32_t getActiveBombsCount() const { return _activeBombsCount; }
    // The slot the HUD shows as recharging.
    int32_t getDroppedBombsCount() const { return _droppedBombsCount; }
    void pushActiveBomb() { _bombTimers.push_back(0.0f); }
    bool hasActiveBombs() const { return !_bombTimers.empty(); }
    // The oldest recharge timer, or 0 when there is none.
    float activeBombsPeekTop() const { return _bombTimers.empty() ? 0.0f : _bombTimers.front(); }
    void updateActiveBombTimer(float dt) {
        if (!_bombTimers.empty()) _bombTimers.front() += dt;
    }
    // Frees the slot whose recharge finished; callers check hasActiveBombs first (with no
    // timer queued only the counts change).
    void popActiveBomb();
    size_t getBombTimerCount() const { return _bombTimers.size(); }

    // ---- end of life ----
    // Spins, moves to `position` and shrinks over 0.5 s; then shows the burst (when a factory
    // is given) in the world, calls onFoodDrop and leaves the scene with its trail. The player
    // must be in a running scene for the timed actions to advance.
    void playDeathEffect(engine::Node* world, engine::Vec2 position, FoodDropCallback onFoodDrop,
                         ExplosionFactory makeExplosion = nullptr);

    // The per-player member block of a state message carries nothing the player reads; its
    // length is one byte.
    int32_t updateMembers(const uint8_t* data) const;

    // Distances (squared) that decide how the player follows its ghost.
    static constexpr float CORRECTION_DISTANCE_SQ = 4096.0f;
    static constexpr float TELEPORT_DISTANCE_SQ = 160000.0f;

private:
    void buildFeet(const Skin& skin);
    // Body and feet scale, name placement and size, from the radius.
    void applyLook();
    void onDeathAnimationDone(engine::Node* world, engine::Vec2 position,
                              const FoodDropCallback& onFoodDrop,
                              const ExplosionFactory& makeExplosion);

    Skin _skin;
    int32_t _bombCounter = 0;
    int32_t _escapeCounter = 0;
    bool _inDanger = false;
    Crown _crown;
    bool _hasCrown = false;
    bool _lookStale = false; // hidden since its radius last changed the look
    engine::Label* _nameLabel = nullptr;
    float _nameScaleLimit = 1.0e9f;
    float _naturalNameScale = 0.0f;
    std::string _name;
    std::deque<float> _bombTimers;
    uint32_t _mass = 0;
    uint16_t _bombRadius = 0;
    uint16_t _baseRadius = 0;
    int32_t _droppedBombsCount = 0;
    int16_t _angle = 0;
    int32_t _rank = 0;
    uint32_t _score = 0;
    int32_t _activeBombsCount = 0;
    float _speedMultiplier = 0.0f;
    bool _dead = false;
    bool _turnStarted = false; // a turn may be running on the sprite (it may have ended since)
    uint8_t _flags = 0;
    float _correctionDistanceSq = CORRECTION_DISTANCE_SQ;
    float _teleportDistanceSq = TELEPORT_DISTANCE_SQ;
    engine::Vec2 _ghostPosition;
    // A child of the world, not of the player; one reference held so that the player never
    // points at a trail the world has already freed.
    iocore::Streak* _streak = nullptr;
    std::vector<engine::Sprite*> _feet;
    engine::Node* _feetNode = nullptr;
    engine::Sprite* _sprite = nullptr;
};
