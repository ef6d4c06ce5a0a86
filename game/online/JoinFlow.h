#pragma once

#include "engine/scene/Node.h"
#include "game/menus/DialogSlot.h"
#include "game/online/protocol.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace engine {
class Scene;
}

class SocketWrapper;

// The way from a menu into an online match. A join shows the "Joining Game" dialog and, a
// second later, makes one connection attempt: HELLO goes to the server, and the menu polls the
// transport without yielding the frame, answering the server's requests (PING_REQUEST with
// PING, PONG with LATENCY_REPORT, JOIN_REQUEST with JOIN) until JOIN_ACCEPTED arrives, which
// hands the transport and the message to a new online match that replaces the menu. When no
// JOIN_ACCEPTED has come 3001 ms after the dialog appeared, the connection-failed dialog is
// shown instead; nothing else changes. Until then HELLO goes again every RESEND_INTERVAL_MS,
// with JOIN once the server has asked for one, so that a datagram lost either way does not end
// the join. A JOIN_REFUSED ends the attempt at once, and the player is told why the server
// would not take them. Every join makes a new transport.
//
// The flow is a node inside the menu's scene, so it lives and dies with the menu; one flow per
// scene serves every join made from it.
class JoinFlow : public engine::Node {
public:
    // Wall-clock milliseconds; only differences matter.
    using Clock = std::function<int64_t()>;
    // Shows the connection-failed dialog. It is called on every failed attempt and must itself
    // keep a dialog that is still open from being shown twice.
    using FailureHandler = std::function<void()>;
    // Tells the player the server refused the join, with the reason as text.
    using RefusalHandler = std::function<void(const std::string& message)>;
    // Makes the match scene from the transport and the join message; null when it cannot (the
    // transport is then the factory's to close).
    using MatchFactory = std::function<engine::Scene*(std::unique_ptr<SocketWrapper> socket,
                                                      const protocol::JoinAccepted& accepted)>;

    struct Options {
        Clock clock;              // unset: the steady wall clock
        FailureHandler onFailure; // unset: the flow's own connection-failed dialog
        MatchFactory makeMatch;   // unset: a new online match
        // Unset: onFailure when that is set (the reason can be read with getFailureText()),
        // otherwise the flow's own dialog showing the reason.
        RefusalHandler onRefusal;
    };

    static constexpr float ATTEMPT_DELAY = 1.0f;
    static constexpr int64_t JOIN_WINDOW_MS = 3001;
    static constexpr int64_t RESEND_INTERVAL_MS = 250;
    // The longest the attempt waits on the socket before looking at the clock again.
    static constexpr int POLL_SLICE_MS = 5;
    static constexpr int DIALOG_WIDTH = 500;
    static constexpr const char* NODE_NAME = "joinFlow";
    static constexpr int ATTEMPT_ACTION_TAG = 0x5104;
    // The browser's attempt, a turn a frame.
    static constexpr const char* ATTEMPT_TURN_KEY = "join-attempt";

    // The one entry the menus call: starts a join from the scene, using the scene's flow or
    // adding one (with the options) on first use. The caller has stored the player's name in
    // User::PLAYER_NAME. Returns the flow, or null when no join could be started (no scene, or
    // a join still under way).
    static JoinFlow* start(engine::Node* scene, Options options = {});

    // Autoreleased; the caller attaches it.
    static JoinFlow* create(Options options = {});

    explicit JoinFlow(Options options);
    ~JoinFlow() override;
    bool init() override;

    // ---- the steps of a join ----
    // A new transport, its handler, the connecting dialog; false while a join is under way.
    bool join();
    void showConnectingDialog();
    // The one connection attempt (blocks for the rest of the join window at most).
    void attemptConnection();
    void handleMessage(const uint8_t* bytes, int length);
    // Answers JOIN_REQUEST.
    void sendJoin();
    void showConnectionFailed();
    // The player gave the join up while it waited for its attempt: the dialog goes, nothing
    // is sent, and no failure is shown. Does nothing once the attempt has run.
    void cancel();
    // The server refused the join for the reason (JOIN_REFUSED's byte).
    void showRefusal(uint8_t reason);
    void confirmFailedConnection();
    // What the player is told for each refusal reason.
    static std::string refusalText(uint8_t reason);
    static constexpr const char* CONNECTION_FAILED_TEXT =
        "Failed to establish\nconnection with server";

    // ---- reading back ----
    bool isJoined() const { return _joined; }
    bool isAttemptPending() const { return _attemptPending; }
    bool isFailureShown() const { return _failureShown; }
    // The last join ended without JOIN_ACCEPTED (until the next join).
    bool hasFailed() const { return _failed; }
    // The last join was refused by the server (until the next join).
    bool wasRefused() const { return _refused; }
    uint8_t getRefusalReason() const { return _refusalReason; }
    // What the last failure told the player.
    const std::string& getFailureText() const { return _failureText; }
    int64_t getJoinStartMs() const { return _joinStartMs; }
    SocketWrapper* getSocket() const { return _joinSocket.get(); }
    Dialog* getConnectingDialog() const { return openOrNull(_connectingDialog); }
    Dialog* getFailureDialog() const { return openOrNull(_failureDialog); }

private:
    static Dialog* openOrNull(const DialogSlot& slot) {
        return slot.isOpen() ? slot.get() : nullptr;
    }
    int64_t now() const;
    engine::Node* dialogParent();
    void accept(const protocol::JoinAccepted& accepted);
    // The failure dialog with the text (the menu's own handler when it has one).
    void showFailure(const std::string& text);
    // Waits at most `ms` for a datagram on the transport.
    void waitForDatagram(int ms) const;
    // One turn of the attempt: HELLO (and JOIN) again when due, then what came in. False once
    // the attempt has ended (joined, refused or out of time), else how long to wait for the
    // next turn.
    bool attemptTurn(int64_t* waitMs);

    Options _options;
    std::unique_ptr<SocketWrapper> _joinSocket;
    int64_t _joinStartMs = 0;
    bool _joined = false;
    bool _attemptPending = false;
    bool _attempting = false;
    bool _asked = false; // the server sent JOIN_REQUEST in this attempt
    int64_t _nextHelloMs = 0;
    bool _failureShown = false;
    bool _failed = false;
    bool _refused = false;
    uint8_t _refusalReason = 0;
    std::string _failureText;
    DialogSlot _connectingDialog;
    DialogSlot _failureDialog;
};
