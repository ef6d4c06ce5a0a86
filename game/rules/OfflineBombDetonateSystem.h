#pragma once

#include "game/rules/BombDetonateSystem.h"
#include "game/simulation/SpatialIndex.h"

#include <cstdint>
#include <vector>

class Player;

// The offline detonation: before the base's recharge, flash and removal, every other player
// whose circle touches the blast is sent a KillPlayer request (handled at the start of the
// next engine step). A bomb whose owner has died kills nobody.
//
// Within a step the victims are looked up in an index of the players (built at the step's first
// blast: nobody joins, leaves or moves while bombs go off) and visited in the registry's order,
// so that the requests queue exactly as a walk of the registry would queue them.
class OfflineBombDetonateSystem : public BombDetonateSystem {
public:
    explicit OfflineBombDetonateSystem(iocore::IOEngine* engine) : BombDetonateSystem(engine) {}

    void execute() override;
    void onDetonation(Bomb* bomb, int32_t bombId) override;

    // The least side of the cells the players are binned into, in arena units.
    static constexpr float CELL_SIZE = 512.0f;

private:
    void killStep(Bomb* bomb, Player* victim);
    // Calls killStep for every player the blast touches, in the registry's order.
    void killTouched(Bomb* bomb);

    bool _inStep = false;
    bool _indexed = false;
    float _largestRadius = 0.0f;
    iocore::SpatialIndex _players;
    std::vector<iocore::SpatialIndex::Item> _touched;
};
