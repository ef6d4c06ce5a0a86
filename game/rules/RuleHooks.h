#pragma once

#include "game/rules/LocalKill.h"
#include "game/simulation/Types.h"

#include <cstdint>

// The few things the rule systems need from the match and its HUD, as narrow interfaces. The
// match and the HUD implement them and publish themselves through Locater; the systems call
// through whatever is published at the moment of the call and skip the call when nothing is.
// Tests install small fakes instead of a whole match scene.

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
