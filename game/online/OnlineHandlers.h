#pragma once

#include "game/online/protocol.h"

#include <cstdint>
#include <utility>

class OnlineGame;
class Player;
namespace iocore {
class IOEngine;
}

// What the online match does with the server's messages, one handler per message kind. Each
// handler holds the match and its own decoded copy of the message (the transport's bytes live
// only as long as the receive call), and applies it in Process(). The match decides when a
// handler runs: most at once, a state update possibly later, at the end of its interpolation
// window.
//
// Records whose kind a handler does not know are skipped, so a new kind is one more case in
// the handler that reads it.
class EventHandler {
public:
    explicit EventHandler(OnlineGame& game) : _game(game) {}
    virtual ~EventHandler() = default;
    EventHandler(const EventHandler&) = delete;
    EventHandler& operator=(const EventHandler&) = delete;

    virtual void Process() = 0;

    // Dresses a player in the catalogue skin with this id, or in the catalogue's first skin when
    // none has it. A player already wearing that skin keeps its look.
    static void dress(Player* player, int32_t skinId);

protected:
    OnlineGame& _game;
};

// The body of JOIN_ACCEPTED: the local player, every player already in the match, then the
// match's start with the local player.
class InitPlayers : public EventHandler {
public:
    InitPlayers(OnlineGame& game, protocol::JoinAccepted message)
        : EventHandler(game), _message(std::move(message)) {}
    void Process() override;

private:
    protocol::JoinAccepted _message;
};

// One STATE_UPDATE. The first Process() asks the match whether the update is newer than every
// earlier one (which acknowledges it); the match then either applies it at once (the first
// update of a match) or defers it, and a deferred handler's next Process() applies it. An update
// is applied at most once.
class UpdateGameState : public EventHandler {
public:
    UpdateGameState(OnlineGame& game, protocol::StateUpdate message);
    void Process() override;

    uint32_t sequence() const { return _message.sequence; }
    bool isDeferred() const { return _deferred; }
    bool isApplied() const { return _applied; }

private:
    void apply();
    void applyPlayer(const protocol::PlayerChange& record);
    // Another player's snapshot and mass: its ghost goes where the server has it, and the
    // player glides after it. The local player takes only its mass (and its spot once).
    void follow(Player* player, const protocol::PlayerChange& record);
    void applyBomb(const protocol::BombRecord& record);
    // Whether another player's bomb new to the match may be laid: no creature has more than
    // BOMB_MAX_COUNT bombs at once, so the match holds no more than that of one owner, nor
    // more than that for each player it knows. Whatever an update announces, what it costs
    // to keep and draw stays within what a real room can have.
    bool mayLayForeignBomb(const iocore::IOEngine& engine, uint16_t owner) const;
    // True when a pellet was removed.
    bool applyFood(const protocol::FoodRecord& record);

    protocol::StateUpdate _message;
    // The meals the match had been credited when the update arrived: the server built it
    // before any approval that came after it.
    uint64_t _creditedBefore = 0;
    bool _deferred = false;
    bool _applied = false;
};

// META_DATA: with the score sub-kind, the scores of the registered players and the scoreboard
// rebuilt from them; other sub-kinds are ignored.
class MetaData : public EventHandler {
public:
    MetaData(OnlineGame& game, protocol::MetaData message)
        : EventHandler(game), _message(std::move(message)) {}
    void Process() override;

private:
    protocol::MetaData _message;
};

// One player record (PLAYER_INIT, and each player listed in JOIN_ACCEPTED): the player is
// created, dressed and registered, but stays out of the scene until a state update reports it
// in view.
class PlayerInit : public EventHandler {
public:
    PlayerInit(OnlineGame& game, protocol::PlayerRecord record)
        : EventHandler(game), _record(std::move(record)) {}
    void Process() override;

private:
    protocol::PlayerRecord _record;
};

// PLAYER_KILLED: counts the local player's kill; the local player's death ends the match; any
// other victim leaves the match.
class OnKill : public EventHandler {
public:
    OnKill(OnlineGame& game, protocol::PlayerKilled message)
        : EventHandler(game), _message(message) {}
    void Process() override;

private:
    protocol::PlayerKilled _message;
};
