#pragma once

#include <cstdint>
#include <deque>

class IBehaviour;

// The controller of one bot, held by value in the engine's map by player id. This is the
// record only; the bot brain that draws its traits and runs its states fills it in.
struct AI {
    std::deque<IBehaviour*> _states; // the state stack; the back is the current state
    float _followDistance = 1.0f;
    float _bombDropDistance = 1.0f;
    float _foodLerp = 0.0f;
    float _evadeLerp = 0.0f;
    float _attackLerp = 0.0f;
    float _bombSight = 1.0f;
    float _bombDropInterval = 1.0f;
    float _nextBombTime = 0.0f;
    float _wanderAngle = 0.0f; // degrees
    float _sinceLastDecision = 0.0f;
    float _lastDecisionTime = 0.0f;
    uint32_t _traits = 0;
};
