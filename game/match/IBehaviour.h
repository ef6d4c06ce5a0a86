#pragma once

#include <cstdint>

namespace iocore {
class IOEngine;
class SpatialIndex;
} // namespace iocore
class Bomb;
class IMatchView;
class Player;
struct AI;

// What a bot decides with: the engine of its match (registries, food field, command queues)
// and the match's near-view test. Bots only look for food near the view, so a context without
// a view leaves every bot out of it.
//
// Whoever runs many decisions in a row may hand over indexes of the engine's players (each
// listed by its centre, in the registry's order) and bombs (each listed over its radius), kept
// true to the registries while the decisions run; a bot then looks only at its surroundings and
// decides exactly as it would by walking the registries.
struct BotContext {
    iocore::IOEngine* engine = nullptr;
    const IMatchView* view = nullptr;
    const iocore::SpatialIndex* players = nullptr;
    const iocore::SpatialIndex* bombs = nullptr;

    // The match clock (the client's mirror without an engine).
    float now() const;
};

// A state of a bot's state stack, and the four behaviours the states are built from. The
// behaviours steer only through the player's own controls (heading, boost flag, bomb
// requests). Turning always goes by the controller's turning rate times the time since its
// previous decision, so a bot that decides less often turns further each time, but never past
// the direction it turns to.
class IBehaviour {
public:
    IBehaviour() = default;
    IBehaviour(const IBehaviour&) = delete;
    IBehaviour& operator=(const IBehaviour&) = delete;
    virtual ~IBehaviour() = default;

    virtual void execute(AI* ai, Player* bot, const BotContext& context) = 0;

    // A foreign bomb lies within the bot's bomb sight (its radius times the sight factor).
    // Noticing does not steer.
    static bool survive(AI* ai, Player* bot, const BotContext& context);
    // Runs from the threatening bomb the bot touches, boosting and dropping bombs as its
    // traits and mass say; false when it touches none.
    static bool flee(AI* ai, Player* bot, const BotContext& context);
    // Turns towards the nearest other player within the follow distance, which must be larger
    // than the bot; the target goes to *target (when given). False for a light bot or with
    // nobody in range.
    static bool chase(AI* ai, Player* bot, const BotContext& context, Player** target);
    // Near the view only: turns towards the most crowded food cell around the bot.
    static bool scavenge(AI* ai, Player* bot, const BotContext& context);
    // Turns by the wander angle, or back towards the centre once the bot's bomb would reach
    // past the rim.
    static void wander(AI* ai, Player* bot);

    // The foreign bomb a bot should fear among those overlapping the circle (centre, radius):
    // the first in registry order, replaced only by a strictly larger one. The bot's own bombs
    // never count. Null when there is none.
    static Bomb* threateningBomb(const Player* bot, const BotContext& context, float radius);

    // The heading after turning from `fromDegrees` towards `toRadians` by the fraction t of
    // the shorter way (at most the whole way), in whole degrees.
    static int16_t turnTowards(float fromDegrees, float toRadians, float t);
};
