/*
 * Gives a bot its character and runs its decisions through a stack of states. Construction draws
 * the character and puts the default state at the bottom; scaleBrain derives reach, sight and bomb
 * timing from mass; decide runs the state on top, which may push or pop others. Controllers live
 * in a map held by the engine, so a bot keeps its character until forgotten.
 */
#include "game/match/AI.h"

#include "game/config/Config.h"
#include "game/match/AIDefaultState.h"
#include "game/match/IBehaviour.h"
#include "game/rules/Player.h"
#include "game/simulation/Geometry.h"
#include "game/simulation/Random.h"

#include <cstdint>
#include <utility>

namespace {

bool drawTrait(iocore::IRandom& random, uint32_t chanceInTen) {
    return random_chance(random, static_cast<int32_t>(chanceInTen), 10);
}

} // namespace

AI::AI() : AI(iocore::CRandom::shared()) {}

AI::AI(iocore::IRandom& random) : _defaultState(std::make_unique<AIDefaultState>()) {
    _states.push_back(_defaultState.get());

    // The draw order is part of the game: a seeded generator must give the same bots.
    _foodLerp = random_range_f32(random, Config::AI_FOOD_LERP_MIN, Config::AI_FOOD_LERP_MAX);
    _evadeLerp = random_range_f32(random, Config::AI_EVADE_LERP_MIN, Config::AI_EVADE_LERP_MAX);
    _attackLerp = random_range_f32(random, Config::AI_ATTACK_LERP_MIN, Config::AI_ATTACK_LERP_MAX);
    // The size is drawn first and the sign by a separate even chance, so the two draws keep a
    // fixed order.
    const float wander = random_range_f32(random, 4.0f, Config::AI_WANDER_ANGLE);
    _wanderAngle = random_chance(random, 1, 2) ? wander : -wander;

    if (drawTrait(random, Config::AI_BOOST_FROM_BOMB)) _traits |= TRAIT_BOOST_FROM_BOMB;
    if (drawTrait(random, Config::AI_BOOST_TO_TARGET)) _traits |= TRAIT_BOOST_TO_TARGET;
    if (drawTrait(random, Config::AI_DROP_BOMB_FLEE)) _traits |= TRAIT_DROP_BOMB_FLEE;
    if (drawTrait(random, Config::AI_BOOST_FOR_FOOD)) _traits |= TRAIT_BOOST_FOR_FOOD;
}

AI::~AI() = default;
AI::AI(AI&& other) noexcept = default;
AI& AI::operator=(AI&& other) noexcept = default;

void AI::scaleBrain(uint32_t mass) {
    // Signed 64-bit subtraction lets a mass below the base give a negative value; unsigned
    // arithmetic would wrap to billions and push every factor to its bound.
    const float aboveBase =
        static_cast<float>(static_cast<int64_t>(mass) - static_cast<int64_t>(Config::BASE_MASS));
    const float g = Config::AI_BRAIN_UNIT * (aboveBase / Config::AI_AREA_PER_BRAIN);
    _followDistance = upper_clamp(Config::AI_FOLLOW_DIST_MIN + g, Config::AI_FOLLOW_DIST_MAX);
    _bombDropDistance =
        upper_clamp(g + Config::AI_BOMB_DROP_DIST_MIN, Config::AI_BOMB_DROP_DIST_MAX);
    _bombSight = upper_clamp(g + Config::AI_BOMB_SIGHT_MIN, Config::AI_BOMB_SIGHT_MAX);
    _bombDropInterval =
        lower_clamp(Config::AI_BOMB_DROP_TIMER_MAX - g, Config::AI_BOMB_DROP_TIMER_MIN);
}

void AI::decide(Player* bot, const BotContext& context) {
    if (!bot) return;
    // A state may have popped the last entry, or a move may have taken the default state along
    // with the stack.
    if (_states.empty()) {
        if (!_defaultState) _defaultState = std::make_unique<AIDefaultState>();
        _states.push_back(_defaultState.get());
    }
    // Set before the state runs, so that the state can read it; the first decision measures from
    // clock zero.
    _sinceLastDecision = context.now() - _lastDecisionTime;
    _states.back()->execute(this, bot, context);
    _lastDecisionTime = context.now();
}

std::unordered_map<int32_t, AI>& BotControllers::of(iocore::IOEngine& engine) {
    if (!engine._bots) engine._bots = std::make_unique<BotControllers>();
    return static_cast<BotControllers&>(*engine._bots)._brains;
}

AI& BotControllers::of(iocore::IOEngine& engine, int32_t botId) {
    auto& brains = of(engine);
    auto it = brains.find(botId);
    // Only a missing bot draws from the random source; finding a known one leaves the sequence
    // untouched.
    if (it == brains.end()) it = brains.try_emplace(botId, engine.random()).first;
    return it->second;
}
