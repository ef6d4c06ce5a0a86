#pragma once

#include "game/rules/BombDropSystem.h"

class OnlineGame;

// The bomb drop rules of the online match. The local player's bombs are simulated on this
// device exactly as offline, so that the button answers at once; each drop or feed of the
// local player is also reported to the server as a queued event, which the server carries out
// on its own creature and approves or refuses (a refused drop takes the bomb back here).
class OnlineBombDropSystem : public BombDropSystem {
public:
    OnlineBombDropSystem(iocore::IOEngine* engine, OnlineGame* game)
        : BombDropSystem(engine), _game(game) {}

    void absorbBomb(Player* player, Bomb* bomb) override;
    void dropBomb(Player* player, Bomb* bomb) override;

private:
    // Reports the local player's drop or feed; other players' bombs are the server's.
    void report(Player* player);

    OnlineGame* _game;
};
