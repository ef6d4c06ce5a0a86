#pragma once

#include "game/simulation/IOEngine.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <unordered_map>

class IBehaviour;
class Player;
struct BotContext;
namespace iocore {
class IRandom;
}

// The controller of one bot, held by value in the engine's controllers by player id and created
// there on the bot's first decision. Construction draws the bot's character from the match's
// random source (turning rates, wander angle, traits, in that order; the C generator when none
// is given); the skill factors are rescaled from the bot's mass before every decision.
//
// A bot acts only as a human could: it turns, sets or clears its boost flag and asks for bombs.
struct AI {
    // Trait bits. A trait is present when all of its bits are set: the food trait's draw also
    // switches on the boost-to-target and drop-while-fleeing traits.
    static constexpr uint32_t TRAIT_BOOST_FROM_BOMB = 1;
    static constexpr uint32_t TRAIT_BOOST_TO_TARGET = 2;
    static constexpr uint32_t TRAIT_DROP_BOMB_FLEE = 4;
    static constexpr uint32_t TRAIT_BOOST_FOR_FOOD = 2 | 4 | 16;

    AI();
    explicit AI(iocore::IRandom& random);
    ~AI();
    // The stack points at the controller's own default state, which lives on the heap, so a
    // moved controller keeps a valid stack. Copies would share it and are not allowed.
    AI(AI&& other) noexcept;
    AI& operator=(AI&& other) noexcept;
    AI(const AI&) = delete;
    AI& operator=(const AI&) = delete;

    bool hasTrait(uint32_t bits) const { return (_traits & bits) == bits; }

    // Scales the skill factors with the bot's size: a heavier bot follows farther, drops from
    // farther, sees bombs sooner and drops more often (each within its configured bounds).
    void scaleBrain(uint32_t mass);
    // One decision: measures the time since the previous one, runs the current state (the
    // back of the stack) and stamps the decision time. An emptied stack starts over from the
    // default state.
    void decide(Player* bot, const BotContext& context);

    std::deque<IBehaviour*> _states; // the state stack; the back is the current state
    float _followDistance = 1.0f;
    float _bombDropDistance = 1.0f;
    float _foodLerp = 0.0f;   // turning rate towards food and when wandering
    float _evadeLerp = 0.0f;  // turning rate away from bombs
    float _attackLerp = 0.0f; // turning rate towards a chased player
    float _bombSight = 1.0f;
    float _bombDropInterval = 1.0f; // seconds between the bot's own bombs
    float _nextBombTime = 0.0f;     // clock time after which the bot may drop again
    float _wanderAngle = 0.0f;      // degrees
    float _sinceLastDecision = 0.0f;
    float _lastDecisionTime = 0.0f;
    uint32_t _traits = 0;

private:
    std::unique_ptr<IBehaviour> _defaultState; // the bottom of the stack, this bot's own
};

// The bot controllers of one engine, by bot id.
class BotControllers : public iocore::IBotControllers {
public:
    void forget(int32_t botId) override { _brains.erase(botId); }

    // The engine's controllers, made on first use.
    static std::unordered_map<int32_t, AI>& of(iocore::IOEngine& engine);
    // The bot's controller, made on first use with its character drawn from the engine's
    // random source.
    static AI& of(iocore::IOEngine& engine, int32_t botId);

private:
    std::unordered_map<int32_t, AI> _brains;
};
