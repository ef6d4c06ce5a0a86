#pragma once

#include "game/rules/BombDropSystem.h"

// The bomb drop rules of the online match. The local player's bombs are simulated on this
// device and never reported, so dropping and feeding work exactly as offline; the class exists
// so that the online match can change how a drop is laid or fed without touching the offline
// rules.
class OnlineBombDropSystem : public BombDropSystem {
public:
    explicit OnlineBombDropSystem(iocore::IOEngine* engine) : BombDropSystem(engine) {}

    void absorbBomb(Player* player, Bomb* bomb) override;
    void dropBomb(Player* player, Bomb* bomb) override;
};
