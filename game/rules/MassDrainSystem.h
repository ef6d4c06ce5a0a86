#pragma once

#include "game/simulation/ISystem.h"

// Big players slowly lose mass: every `interval` seconds of simulation time (the first tick in
// the first step) each player heavier than BEGIN_MASS_DROP loses (radius / MASS_FOOD_DROP)
// food units of mass.
class MassDrainSystem : public iocore::ISystem {
public:
    MassDrainSystem(iocore::IOEngine* engine, float interval)
        : ISystem(engine), _interval(interval) {}

    void execute() override;

    float getInterval() const { return _interval; }
    float getNextTick() const { return _nextTick; }

private:
    float _interval;
    float _nextTick = 0.0f;
};
