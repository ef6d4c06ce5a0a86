#pragma once

#include "game/rules/BombDetonateSystem.h"

#include <cstdint>

class Player;

// The offline detonation: before the base's recharge, flash and removal, every other player
// whose circle touches the blast is sent a KillPlayer request (handled at the start of the
// next engine step). A bomb whose owner has died kills nobody.
class OfflineBombDetonateSystem : public BombDetonateSystem {
public:
    explicit OfflineBombDetonateSystem(iocore::IOEngine* engine) : BombDetonateSystem(engine) {}

    void onDetonation(Bomb* bomb, int32_t bombId) override;

private:
    void killStep(Bomb* bomb, Player* victim);
};
