#pragma once

#include "game/match/Game.h"
#include "game/online/protocol.h"
#include "game/simulation/FoodPellet.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <utility>

namespace engine {
class Scene;
}

class SocketWrapper;
class UpdateGameState;

// The match played against the game server. It takes over the transport of the join flow and
// builds its players from the server's JOIN_ACCEPTED; then, every frame, it polls the transport
// and applies what the server says, keeps a cycle of state requests whose answers are applied
// at the end of an interpolation window, sends the local player's heading changes as events
// that are resent until the server acknowledges them, asks for the scores every few seconds
// and watches for the server falling silent.
//
// The server learns about the local player only from the snapshot (position, heading, speed,
// flags) carried by every state request and event. The local player's bombs are simulated here
// and reported as bomb-drop events, which the server approves or refuses; other players'
// positions, bombs, kills, scores and comings and goings are the server's, and so is every mass,
// the local player's included (its drains and costs happen only there).
//
// Pellets are the server's: its updates place them in the food field and take them out. The
// local player's food check takes a pellet it touches off the field at once (so it is not
// eaten twice) and reports it as an eating event; the pellet is kept aside, touched, until the
// server answers. An approval credits the mass once; a refusal puts the pellet back, unless the
// server has said meanwhile that it is gone. Other creatures' meals here only foretell the
// server's word: a pellet they took comes back when the server does not say it went.
//
// Phases: entering (2) from set-up until a second newer state update has been accepted, then
// active (1). Only an active match that hears from the server moves its players.
class OnlineGame : public Game {
public:
    static constexpr float STATE_RATE = 10.0f;
    static constexpr float SCOREBOARD_INTERVAL = 3.0f;
    static constexpr float DISCONNECT_TIMEOUT = 8.0f;
    static constexpr float CONNECTION_TIMEOUT = 3.0f;
    static constexpr float REQUEST_MARGIN_MS = 50.0f;
    static constexpr float FIRST_SCOREBOARD_TIME = 1.0f;
    // How long a pellet another creature ate in this client's own food check waits for the
    // server to say it is gone before it is put back (the server's creature missed it); also
    // how long placements of a pellet the local player was credited for are taken as the
    // server's repeats from before the meal.
    static constexpr float FORETOLD_SECONDS = 1.0f;
    static constexpr int PHASE_ACTIVE = 1;
    static constexpr int PHASE_ENTERING = 2;

    // A new scene holding a new match built from the server's JOIN_ACCEPTED, or null when the
    // match cannot be set up (the transport is then closed). The transport is the join flow's,
    // connected to the server.
    static engine::Scene* createScene(std::unique_ptr<SocketWrapper> socket,
                                      const protocol::JoinAccepted& accepted);
    // A new auto-released match with its initialisation run, or null when that fails.
    static OnlineGame* create(std::unique_ptr<SocketWrapper> socket,
                              const protocol::JoinAccepted& accepted);

    OnlineGame();
    ~OnlineGame() override;

    using Game::init;
    // Sets up the shared match, then the players of the join message, sends the first state
    // request and takes over the transport's messages.
    virtual bool init(std::unique_ptr<SocketWrapper> socket,
                      const protocol::JoinAccepted& accepted);

    // The online frame step.
    void update(float dt) override;

    // ---- the match's virtual operations ----
    // Tells the server the player leaves, closes the transport and ends the match. Also the
    // end of MATCH_OVER, of the local player's death and of the HUD's exit.
    void end() override;
    // Only while entering: the shared start, then the first state request.
    void start(Player* player) override;
    // The engine with the three bomb systems the online match runs itself.
    void registerSystems() override;
    // The local player steers by the HUD's joystick; each change of heading becomes an event.
    void onUpdateTick(Player* player) override;
    // Eating online is the server's to approve: no mass is gained here (the pellets the local
    // player touches are reported through the food field's observer instead).
    void onFoodCollision(Player* player, float value) override {}
    // Every mass online is the server's, the local player's too: nobody grows by an estimate.
    void growUnseen(Player* player, float dt) override {}

    bool isActive() const { return _phase == PHASE_ACTIVE; }

    // ---- messages ----
    // The transport's message handler while the match lives.
    void handleMessage(const uint8_t* bytes, int length);
    // Sends a snapshot message of the event's type, its own bytes being the frame count (the
    // event key, u32 big-endian) and then `own`, and files it under the frame count until the
    // server acknowledges that key. Each frame's key names one event: a second event in the
    // same frame waits, and goes out (and is filed) in the next frame with that frame's key,
    // waiting events one per frame in the order they came.
    void addToEventQueue(uint8_t type, const protocol::Bytes& own = {});
    // Sends STATE_REQUEST unless one is outstanding; an outstanding one that is overdue counts
    // as lost, and the next call sends a new one.
    void requestStateUpdate();
    void requestScoreboardUpdate();
    // The bookkeeping of a state update with this sequence number: false when it is not newer
    // than every accepted one. A newer one is acknowledged and counted; true only for the first
    // of the match, which is applied at once (later ones wait for the end of the window).
    bool onReceiveUpdate(uint32_t sequence);
    // Forgets the filed event the acknowledgement names by its key and kind.
    void eventAcknowledged(const protocol::EventAck& ack);
    // Sends every filed event again.
    void checkIfEventsAcknowledged();
    // The server refused a bomb the local player laid: it goes, and its slots with it.
    void onBombDropRejection(uint32_t bombId);
    // The local player's food check took the pellet: it is kept aside and reported.
    void onPelletTouched(int32_t id, const UneatenFood& pellet);
    // The server's answer to an eating event (matched by food id and event key; answers to
    // anything else change nothing).
    void onEatingAnswered(const protocol::EventAck& ack);
    // A placed record for a pellet taken off the field here: true when it stays aside (the
    // server's answer, or its word that it went, will settle it; or it was eaten and the
    // record is a repeat from before), false when the record is a new pellet on a spot whose
    // pellet went.
    bool keepsAside(int32_t id, const UneatenFood& pellet);
    // A removed record: a touched pellet is not put back if the server refuses it.
    void noteFoodRemoved(int32_t id);
    // The server's record of the local player: while the match is entering, the first one puts
    // the local player where the server placed it (the join names no spot); true then. Any later
    // one changes nothing, the local player moving by its own input from there on.
    bool placeLocalPlayer(const protocol::Snapshot& snapshot);
    // The mass the server's record of the local player gives (0: none sent), which is the
    // truth: its drains and costs are the server's alone. The meals credited here since the
    // update arrived (`creditedBefore` being getMassCredited() then) come on top, since an
    // update that arrived before an approval was built before the meal.
    void takeOwnMass(uint32_t mass, uint64_t creditedBefore);
    bool isLocalPlayerPlaced() const { return _localPlaced; }
    // Makes the match active: background, rank, end of the transport's handshake pings,
    // scoreboard and bomb button.
    void enter();

    // ---- the interpolation window ----
    // Milliseconds: one state interval plus the latency.
    float windowMs() const;
    // How far through the window the match is (above 1 once it is over), with the carry.
    float windowFraction() const;
    // The stamp sent in client messages: window fraction times window length, in milliseconds.
    int32_t currentStamp() const;

    // ---- reading back ----
    SocketWrapper* getSocket() const { return _socket.get(); }
    int getPhase() const { return _phase; }
    bool isReceiving() const { return _receiving; }
    bool isDisconnected() const { return _disconnected; }
    bool isAwaitingState() const { return _awaitingState; }
    bool hasEnded() const { return _ended; }
    int32_t getUpdatesReceived() const { return _updatesReceived; }
    int32_t getLastUpdateSeq() const { return _lastUpdateSeq; }
    float getLerpCarry() const { return _lerpCarry; }
    float getLerpEndTime() const { return _lerpEndTime; }
    float getNextStateRequestTime() const { return _nextStateRequestTime; }
    float getLastMessageTime() const { return _lastMessageTime; }
    int32_t getStamp() const { return _stamp; }
    const std::map<int32_t, protocol::Bytes>& getPendingEvents() const { return _pendingEvents; }
    size_t getWaitingEventCount() const { return _waitingEvents.size(); }
    // A pellet the local player touched and the server has not answered for yet.
    struct TouchedPellet {
        UneatenFood pellet;
        int64_t key = -1;     // the key of the event that reports it; -1 while it waits
        bool removed = false; // the server said it is gone
    };
    const std::map<int32_t, TouchedPellet>& getTouchedPellets() const { return _touched; }
    // Pellets other creatures ate in this client's food check, awaiting the server's word.
    struct ForetoldPellet {
        UneatenFood pellet;
        float at = 0.0f; // when it was eaten here
    };
    const std::map<int32_t, ForetoldPellet>& getForetoldPellets() const { return _foretold; }
    // The pellets the server credited to the local player in this match, and the last of them.
    struct Meal {
        uint32_t foodId = 0;
        uint16_t units = 0;
    };
    int32_t getMealsCredited() const { return _mealsCredited; }
    // The mass the server's approvals credited in this match, in all.
    uint64_t getMassCredited() const { return _massCredited; }
    const Meal& getLastMeal() const { return _lastMeal; }
    // The update waiting for the end of the window, or null.
    const UpdateGameState* getNextState() const { return _nextState.get(); }

private:
    // The local player as the server sees it in requests and events.
    protocol::Snapshot localSnapshot() const;
    void send(const protocol::Bytes& bytes);
    // Sends and files one event under this frame's key.
    void sendEvent(uint8_t type, const protocol::Bytes& own);
    // The first waiting event, when this frame's key is free.
    void sendWaitingEvent();
    // A message arrived: the silence ends.
    void noteMessage();
    void receiveStateUpdate(protocol::StateUpdate update);
    void receiveAck(const protocol::EventAck& ack);
    void removePlayer(uint16_t id);
    void checkSilence(float now);
    void applyDeferredUpdate(float now);
    // Puts back the pellets other creatures ate here that the server has not said went, and
    // lets go of the credited pellets whose time is up.
    void restoreForetold(float now);
    // Seconds until unacknowledged events go out again: one state interval plus the latency.
    float resendPeriod() const;

    float _stateRate = STATE_RATE;
    float _scoreboardInterval = SCOREBOARD_INTERVAL;
    float _disconnectTimeout = DISCONNECT_TIMEOUT;
    float _connectionTimeout = CONNECTION_TIMEOUT;
    std::unique_ptr<SocketWrapper> _socket;
    int _phase = PHASE_ENTERING;
    float _nextStateRequestTime = 0.0f;
    float _lerpEndTime = 0.0f;
    float _lerpCarry = 0.0f;
    float _tickMs = 1000.0f / STATE_RATE;
    int32_t _stamp = 0;
    float _requestMargin = REQUEST_MARGIN_MS;
    float _nextScoreboardTime = FIRST_SCOREBOARD_TIME;
    float _nextResendTime = 0.0f;
    float _lastMessageTime = 0.0f;
    float _survivalAtLastMessage = 0.0f;
    int32_t _lastUpdateSeq = 0;
    bool _awaitingState = false;
    bool _receiving = false;
    bool _disconnected = false;
    bool _ended = false;
    bool _localPlaced = false;
    int32_t _mealsCredited = 0;
    uint64_t _massCredited = 0;
    Meal _lastMeal;
    int32_t _updatesReceived = 0;
    // Sent events by the frame count they were sent in, until acknowledged.
    std::map<int32_t, protocol::Bytes> _pendingEvents;
    // Events waiting for a frame whose key is free, in the order they came.
    std::deque<std::pair<uint8_t, protocol::Bytes>> _waitingEvents;
    // The frame whose key the last event took.
    int64_t _lastEventFrame = -1;
    // Pellets the local player touched, by food id, until the server answers.
    std::map<int32_t, TouchedPellet> _touched;
    // Pellets other creatures ate here, by food id, until the server's word or the time is up.
    std::map<int32_t, ForetoldPellet> _foretold;
    // Pellets the local player was credited for, by food id, with the time, until the server
    // says they went (or the time is up).
    std::map<int32_t, float> _credited;
    // The state update waiting for the end of the interpolation window. One per match, not one
    // per process: a match never applies another match's update.
    std::unique_ptr<UpdateGameState> _nextState;
};
