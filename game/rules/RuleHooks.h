#pragma once

#include "engine/base/Math.h"
#include "game/rules/LocalKill.h"
#include "game/simulation/Types.h"

#include <cstdint>
#include <vector>

class Bomb;
class Player;

// The few things the rule systems need from whoever presents the match, as narrow interfaces.
// The match hands them to its engine (IOEngine::setView, setHud, setEvents); the systems call
// through the engine's hooks and skip the call when a hook is unset. Tests install small fakes
// instead of a whole match scene.

// What the rules ask of the current match.
class IMatchView {
public:
    virtual ~IMatchView() = default;

    // The near-view test: whether the circle touches the area around the camera in which
    // creatures are drawn and pellets are spawned.
    virtual bool isVisible(const CRBounds& bounds) const = 0;
    // Rebuilds the scoreboard and the ranks (after deaths).
    virtual void updateScoreboard() = 0;
};

// What the rules tell the match HUD.
class IMatchHud {
public:
    virtual ~IMatchHud() = default;

    // Sets the charge bar of a bomb slot from a recharge time in seconds.
    virtual void setActiveBombs(float recharge, int32_t slot) = 0;
    // Shows one skull toast of the local player's kill feed.
    virtual void showKillToast(const LocalKill& kill) = 0;
    // The local player died: the charge bars and the direction arrow go, the buttons stop
    // responding.
    virtual void removeTicks() = 0;
    virtual void removeDirectionArrow() = 0;
    virtual void disableUIButtons() = 0;
};

// What happened in a step that someone may want to hear, show or send: the client match plays
// sounds, a server room queues messages for its clients. Every method does nothing unless
// overridden.
class IRuleEvents {
public:
    virtual ~IRuleEvents() = default;

    // A creature laid a bomb / fed its own bomb; the fuse of the bomb now ends in `fuse`
    // seconds (again after a feed).
    virtual void bombLaid(Bomb& bomb, float fuse) {}
    virtual void bombFed(Bomb& bomb, float fuse) {}
    // A bomb went off (its owner still in the match), at its position with its radius.
    virtual void bombDetonated(engine::Vec2 position, uint16_t radius) {}
    // A creature walked into a foreign bomb's zone on this step.
    virtual void creatureSlowed(const Player& creature, bool isLocal) {}
    // A creature died: who killed it and where. Called once per death, in the step it dies.
    virtual void killed(int32_t killerId, int32_t victimId, engine::Vec2 place) {}
    // The local player's kills of this step, merged as the kill feed shows them.
    virtual void localKills(const std::vector<LocalKill>& kills) {}
    // The local player died.
    virtual void localDeath(const Player& victim) {}
};
