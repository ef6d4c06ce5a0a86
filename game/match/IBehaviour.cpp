#include "game/match/IBehaviour.h"

#include "game/config/Config.h"
#include "game/match/AI.h"
#include "game/rules/Bomb.h"
#include "game/rules/Player.h"
#include "game/rules/RuleHooks.h"
#include "game/simulation/Geometry.h"
#include "game/simulation/IOEngine.h"
#include "game/simulation/NewFood.h"
#include "game/simulation/SpatialIndex.h"
#include "game/simulation/Time.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

using engine::Vec2;

namespace {

constexpr uint8_t BOOST = static_cast<uint8_t>(Config::FLAG_SPEED_BOOST);

int16_t headingOf(const Player* bot) {
    return static_cast<int16_t>(bot->getAngle());
}

// The direction from `from` to `to`, radians counter-clockwise from +x.
float bearing(Vec2 from, Vec2 to) {
    return std::atan2(to.y - from.y, to.x - from.x);
}

// What the walk in chase finds, from the players listed near the bot. The walk takes every
// player closer than the best so far and stops at the first closer than closeEnough; so it ends
// on the first player in registry order closer than both closeEnough and the limit, or, when
// there is none, on the closest within the limit, the first in registry order among equals.
Player* chaseTarget(const iocore::SpatialIndex& players, const Player* bot, Vec2 position,
                    float limit, float closeEnough) {
    const float close = std::min(limit, closeEnough);
    Player* first = nullptr;
    uint32_t firstOrder = UINT32_MAX;
    Player* nearest = nullptr;
    uint32_t nearestOrder = UINT32_MAX;
    float nearestDistance = limit;
    // One unit more than needed, so that rounding at a cell's edge cannot hide a player.
    const float reach = std::sqrt(limit) + 1.0f;
    players.forEachNear(position, reach, [&](const iocore::SpatialIndex::Item& item) {
        auto* other = static_cast<Player*>(item.entity);
        if (!other || other == bot) return;
        const float d = position.distanceSquared(other->getPosition());
        if (!(d > 0.0f && d < limit)) return;
        if (d < close && item.order < firstOrder) {
            first = other;
            firstOrder = item.order;
        }
        if (d < nearestDistance || (d == nearestDistance && item.order < nearestOrder)) {
            nearest = other;
            nearestDistance = d;
            nearestOrder = item.order;
        }
    });
    return first ? first : nearest;
}

} // namespace

float BotContext::now() const {
    return engine ? engine->time() : iocore::Time::_time;
}

int16_t IBehaviour::turnTowards(float fromDegrees, float toRadians, float t) {
    // A fraction above 1 (a quick turner deciding rarely, off the view, or a bot's very first
    // decision, measured from the start of the match) would swing past the target and leave
    // the bot facing further off than before; it turns onto the target instead.
    const float heading = angle_lerp(deg_to_rad(fromDegrees), toRadians, upper_clamp(t, 1.0f));
    return static_cast<int16_t>(rad_to_deg(heading));
}

Bomb* IBehaviour::threateningBomb(const Player* bot, const BotContext& context, float radius) {
    if (!context.engine) return nullptr;
    const Vec2 position = bot->getPosition();
    Bomb* threat = nullptr;
    if (context.bombs) {
        // The walk below keeps the first of the largest; so does this, by registry order.
        uint32_t threatOrder = UINT32_MAX;
        context.bombs->forEachNear(
            position, radius + 1.0f, [&](const iocore::SpatialIndex::Item& item) {
                auto* bomb = static_cast<Bomb*>(item.entity);
                if (!bomb || bomb->getOwner() == bot->getId()) return;
                if (!is_overlapping_circle(position, radius, bomb->getPosition(),
                                           static_cast<float>(bomb->getRadius())))
                    return;
                if (!threat || bomb->getRadius() > threat->getRadius() ||
                    (bomb->getRadius() == threat->getRadius() && item.order < threatOrder)) {
                    threat = bomb;
                    threatOrder = item.order;
                }
            });
        return threat;
    }
    for (const auto& [id, bomb] : context.engine->_bombs) {
        if (!bomb || bomb->getOwner() == bot->getId()) continue;
        if (!is_overlapping_circle(position, radius, bomb->getPosition(),
                                   static_cast<float>(bomb->getRadius())))
            continue;
        if (!threat || bomb->getRadius() > threat->getRadius()) threat = bomb;
    }
    return threat;
}

bool IBehaviour::survive(AI* ai, Player* bot, const BotContext& context) {
    const float sight = ai->_bombSight * static_cast<float>(bot->getRadius());
    return threateningBomb(bot, context, sight) != nullptr;
}

bool IBehaviour::flee(AI* ai, Player* bot, const BotContext& context) {
    Bomb* bomb = threateningBomb(bot, context, static_cast<float>(bot->getRadius()));
    if (!bomb) return false;

    // Starting from the wandering direction keeps two bots fleeing the same bomb from taking
    // the very same path.
    const float away = bearing(bomb->getPosition(), bot->getPosition());
    const float from = static_cast<float>(headingOf(bot)) + ai->_wanderAngle;
    bot->setAngle(turnTowards(from, away, ai->_evadeLerp * ai->_sinceLastDecision));

    if (ai->hasTrait(AI::TRAIT_BOOST_FROM_BOMB) ||
        static_cast<uint64_t>(bot->getMass()) > 4ull * Config::BASE_MASS)
        bot->setFlag(BOOST);

    const float now = context.now();
    if (ai->hasTrait(AI::TRAIT_DROP_BOMB_FLEE) && ai->_nextBombTime < now) {
        ai->_nextBombTime = now + ai->_bombDropInterval;
        context.engine->pushCommand(DropBomb(bot->getId()));
    }
    return true;
}

bool IBehaviour::chase(AI* ai, Player* bot, const BotContext& context, Player** target) {
    if (!context.engine) return false;
    if (!(static_cast<float>(bot->getMass()) > 1.2f * static_cast<float>(Config::BASE_MASS)))
        return false;

    const float reach = static_cast<float>(bot->getBombRadius());
    const float closeEnough = reach * reach;
    float limit = ai->_followDistance * reach;
    limit *= limit;

    const Vec2 position = bot->getPosition();
    Player* best = nullptr;
    if (context.players) {
        best = chaseTarget(*context.players, bot, position, limit, closeEnough);
    } else {
        float bestDistance = 0.0f;
        for (const auto& [id, other] : context.engine->_players) {
            if (!other || other == bot) continue;
            const float d = position.distanceSquared(other->getPosition());
            if (d > 0.0f && d < limit) {
                best = other;
                bestDistance = d;
                limit = d;
                if (bestDistance < closeEnough) break;
            }
        }
    }
    if (!best) return false;

    bot->setAngle(turnTowards(static_cast<float>(headingOf(bot)),
                              bearing(position, best->getPosition()),
                              ai->_attackLerp * ai->_sinceLastDecision));
    if (ai->hasTrait(AI::TRAIT_BOOST_TO_TARGET) &&
        static_cast<float>(best->getRadius()) > 0.75f * static_cast<float>(bot->getRadius()))
        bot->setFlag(BOOST);
    if (target) *target = best;
    return true;
}

bool IBehaviour::scavenge(AI* ai, Player* bot, const BotContext& context) {
    if (!context.engine || !context.engine->_food || !context.view) return false;
    const Vec2 position = bot->getPosition();
    const int32_t x = static_cast<int32_t>(position.x);
    const int32_t y = static_cast<int32_t>(position.y);
    if (!context.view->isVisible(CRBounds{x, y, bot->getBombRadius()})) return false;

    uint32_t count = 0;
    const uint16_t around = static_cast<uint16_t>(std::min<uint32_t>(
        3u * bot->getRadius(), UINT16_MAX)); // a giant bot looks as far as a query can reach
    const int2 pellet = context.engine->_food->getDensest(CRBounds{x, y, around}, &count);
    if (count == 0) return false;

    const Vec2 food{static_cast<float>(pellet.x), static_cast<float>(pellet.y)};
    bot->setAngle(turnTowards(static_cast<float>(headingOf(bot)), bearing(position, food),
                              ai->_foodLerp * ai->_sinceLastDecision));
    if (count > 15 && ai->hasTrait(AI::TRAIT_BOOST_FOR_FOOD)) bot->setFlag(BOOST);
    return true;
}

void IBehaviour::wander(AI* ai, Player* bot) {
    const Vec2 position = bot->getPosition();
    const int16_t heading = headingOf(bot);

    // Once the bot's bomb would reach past the rim it heads back in, so its bombs stay in the
    // arena and it does not grind along the edge.
    const double inner = static_cast<double>(Config::MAP_RADIUS) - bot->getBombRadius();
    const double distanceSq = static_cast<double>(position.lengthSquared());
    float target;
    if (distanceSq > inner * inner) {
        const Vec2 outward = position.getNormalized();
        target = std::atan2(-outward.y, -outward.x);
    } else {
        target = deg_to_rad(static_cast<float>(heading) + ai->_wanderAngle);
    }
    bot->setAngle(
        turnTowards(static_cast<float>(heading), target, ai->_foodLerp * ai->_sinceLastDecision));
}
