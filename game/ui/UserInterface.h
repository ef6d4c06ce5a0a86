#pragma once

#include "engine/base/Math.h"
#include "engine/scene/Node.h"
#include "engine/ui/Widget.h"
#include "game/rules/LocalKill.h"
#include "game/rules/RuleHooks.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace engine {
class Button;
class DrawNode;
class EventListenerMouse;
class EventListenerTouchOneByOne;
class Label;
class ProgressBar;
class Sprite;
class Touch;
} // namespace engine

class Dialog;
class KeyHints;
class Player;

// The in-match overlay: the invisible touch joystick that steers the local creature and the
// arrow showing its heading, the bomb, boost and exit buttons, the row of bomb charge bars
// under the creature, the skull toasts of the local player's kills, the first-time control
// hint and the match's dialogs (joining, exit, reconnecting, connection lost, revive).
//
// All positions are screen positions in the visible-size coordinate system: the match keeps
// the HUD at the camera's corner and scales it with the camera. The HUD knows nothing of the
// rules; it reports taps through the three callbacks the match connects, and the match and
// the rules call its operations (the rules through IMatchHud).
class UserInterface : public engine::Node, public IMatchHud {
public:
    using Callback = std::function<void()>;
    using BoostCallback = std::function<void(engine::Widget::TouchEventType)>;

    static constexpr float HINT_WIDTH_DIVISOR = 2.25f;
    static constexpr float RING_RADIUS = 256.0f;
    static constexpr float KNOB_FRACTION = 0.4f;
    // Seconds the revive offer counts down before the match ends.
    static constexpr float REVIVE_TIME = 10.0f;
    // Seconds before the revive offer's "Skip" appears.
    static constexpr float SKIP_REVEAL_DELAY = 2.0f;

    // Autoreleased; the caller attaches it. Null when set-up fails.
    static UserInterface* create();
    // Whether new HUDs show the desktop keys beside their buttons (KeyHints); off unless the
    // program runs in a desktop window with a keyboard.
    static void setKeyHintsShown(bool shown);
    static bool areKeyHintsShown();

    UserInterface();
    ~UserInterface() override;
    bool init() override;

    // The window changed size: the buttons go back to their corners, the charge bars, the
    // joining picture and the control hint follow the new centre, and then every child hears
    // it (the scoreboard, the dialogs). Elements others add to the HUD (a minimap, markers at
    // the screen's edges) override this same hook on their node to place themselves again.
    void onVisibleSizeChanged(const engine::Size& visible) override;

    // ---- the match's callbacks (the match connects them right after creation) ----
    // A tap of the bomb button (Game::onBombPress).
    Callback _onBombPress;
    // Every touch phase of the boost button (Game::onBoostPress).
    BoostCallback _onBoostTouch;
    // The player leaves the match from the HUD (Game::end).
    Callback _onExit;

    // Where the local player is now, for the kill toasts; when unset the HUD reads the local
    // player of the running simulation engine. Returns false when there is no local player.
    using PositionSource = std::function<bool(engine::Vec2& position)>;
    void setLocalPlayerPositionSource(PositionSource source) {
        _positionSource = std::move(source);
    }

    // ---- the bomb and boost handlers; the buttons and the match's keyboard listener (Space
    // taps the bomb, Shift held holds boost) both come through here ----
    void onBombButtonTapped();
    void onBoostButtonTouch(engine::Widget::TouchEventType phase);
    // Presses or lets go of the boost button, as a finger would, when the player's boosting
    // differs from `hold`; the autopilots and the scripted client steer boost through it.
    void holdBoost(const Player* local, bool hold);

    // ---- the joystick's touch handlers (the HUD's own listener calls them) ----
    virtual bool onTouchBegan(engine::Touch* touch);
    virtual void onTouchEnded(engine::Touch* touch);
    virtual void onTouchMoved(engine::Touch* touch);
    virtual void onTouchCancelled(engine::Touch* touch);
    // A desktop pointer moving with no button held: the creature heads for it (it sits at the
    // screen centre). A finger or a held drag works the joystick as ever and the hover is not
    // heard meanwhile; after it lets go the heading stays until the pointer moves again. Not
    // while one of the HUD's dialogs is open, nor within POINTER_DEAD_ZONE of the centre.
    void followPointer(const engine::Vec2& screenPoint);
    static constexpr float POINTER_DEAD_ZONE = 12.0f;

    // ---- steering ----
    // The steering angle in whole degrees counter-clockwise from +x (halves away from zero);
    // 0 for a zero offset. Also places the direction arrow `radius` from the screen centre
    // along the heading.
    int getInputAngle(int radius);
    // Points the joystick at the angle (degrees).
    void setInputAngle(short degrees);
    void removeDirectionArrow() override;
    void spawnDirectionArrow();

    // ---- buttons ----
    // Bright when a tap would lay (or feed) a bomb, dimmed otherwise; the button stays
    // tappable. The match passes whether its drop rules would take a drop now.
    void enableBombButton(bool enabled);
    void disableUIButtons() override;
    void enableUIButtons();

    // ---- bomb charge bars ----
    void spawnTicks();
    void removeTicks() override;
    // Bar `slot` shows recharge / Config::BOMB_RECHARGE_TIME; an unknown slot is ignored.
    void setActiveBombs(float recharge, int32_t slot) override;
    // Moves the row to 1.25 × radius under the screen centre.
    void setActiveBombPositions(float radius);

    // ---- kill toasts ----
    void showKillToast(const LocalKill& kill) override;
    void updateSkulls(const engine::Vec2& playerPosition);

    // ---- dialogs ----
    void showJoiningDialog();
    void hideJoiningDialog();
    void showExitDialog();
    // The Back key in the match: closes the topmost dialog, or asks whether to leave.
    void onBackPressed();
    void confirmExit();
    void showConnectionDialog();
    void hideConnectionDialog();
    void showDisconnectDialog();

    // ---- control hint ----
    void displayControlHint();
    void animateControlHintPointer();
    bool isControlHintShowing() const { return _controlHintShowing; }
    void hideControlHint();

    // ---- revive offer ----
    void showReviveDialog();
    // Called every frame while the offer shows, with the match time. True when the countdown
    // ran out and the match was ended.
    bool updateReviveTimer(float matchTime);
    void hideReviveDialog();
    bool isReviveDialogShowing() const { return _reviveDialogShowing; }
    // "Skip": leave the match without reviving.
    void returnToMainMenu();

    // ---- reading back (the match, screenshots and tests) ----
    struct KillToast {
        engine::Sprite* skull = nullptr; // a child of the HUD
        engine::Sprite* arrow = nullptr; // a child of the skull
        LocalKill kill;
    };
    const std::vector<KillToast>& getKillToasts() const { return _killToasts; }
    const engine::Vec2& getScreenCentre() const { return _screenCentre; }
    const engine::Vec2& getTouchPoint() const { return _touchPoint; }
    // The steering vector: the knob's offset from the ring centre.
    engine::Vec2 getKnobOffset() const;
    engine::Vec2 getRingPosition() const;
    engine::Sprite* getDirectionArrow() const { return _directionArrow; }
    engine::DrawNode* getKnob() const { return _knob; }
    engine::DrawNode* getRing() const { return _ring; }
    engine::EventListenerTouchOneByOne* getTouchListener() const { return _touchListener; }
    engine::EventListenerMouse* getMouseListener() const { return _mouseListener; }
    engine::Button* getBombButton() const { return _bombButton; }
    engine::Button* getBoostButton() const { return _boostButton; }
    engine::Button* getExitButton() const { return _exitButton; }
    KeyHints* getKeyHints() const { return _keyHints; }
    const std::vector<engine::ProgressBar*>& getBombTicks() const { return _bombTicks; }
    Dialog* getJoiningDialog() const { return _joiningDialog; }
    Dialog* getExitDialog() const { return _exitDialog; }
    Dialog* getConnectionDialog() const { return _connectionDialog; }
    Dialog* getReviveDialog() const { return _reviveDialog; }
    engine::Sprite* getJoiningBackground() const { return _joiningBackground; }
    engine::ProgressBar* getReviveTimerBar() const { return _reviveTimerBar; }
    engine::Sprite* getHintSign() const { return _hintSign; }
    engine::Sprite* getHintHand() const { return _hintHand; }
    engine::Label* getHintLabel() const { return _hintLabel; }
    float getReviveStartTime() const { return _reviveStartTime; }

    static constexpr const char* REVIVE_NOW_NAME = "reviveNow";
    static constexpr const char* SKIP_REVIVE_NAME = "skipRevive";

private:
    void placeButtons(const engine::Size& visible);
    // The x of a charge bar's slot, centred on the screen with slot 0 on the right.
    float tickColumn(int slot, int count, float tickWidth) const;
    void placeTickColumns();
    void placeControlHint();
    void onReviveNowTapped();
    void onExitNo();
    // Runs _onExit, once per HUD.
    void runExit();
    // The toast's screen point for a world offset d, pulled inside the screen by half the
    // skull's width; `pulledIn` tells whether it had to be.
    engine::Vec2 skullScreenPoint(const engine::Vec2& d, float skullWidth, bool& pulledIn) const;
    bool localPlayerPosition(engine::Vec2& position) const;
    void removeKillToast(engine::Sprite* skull);
    void stopJoystickListener();
    engine::Button* findReviveButton(const char* name) const;

    std::vector<KillToast> _killToasts;
    engine::EventListenerTouchOneByOne* _touchListener = nullptr; // one reference
    engine::EventListenerMouse* _mouseListener = nullptr;         // one reference
    bool _touchHeld = false;
    engine::Vec2 _screenCentre;
    engine::Vec2 _touchPoint;
    engine::Sprite* _directionArrow = nullptr;
    engine::DrawNode* _knob = nullptr;
    engine::DrawNode* _ring = nullptr;
    engine::Sprite* _joiningBackground = nullptr;
    engine::Sprite* _hintSign = nullptr;
    engine::Sprite* _hintHand = nullptr;
    Dialog* _connectionDialog = nullptr;
    Dialog* _exitDialog = nullptr;
    Dialog* _joiningDialog = nullptr;
    Dialog* _reviveDialog = nullptr;
    std::vector<engine::ProgressBar*> _bombTicks; // one reference each
    engine::Button* _bombButton = nullptr;
    engine::Button* _boostButton = nullptr;
    engine::Button* _exitButton = nullptr;
    KeyHints* _keyHints = nullptr; // a child while shown
    engine::Label* _hintLabel = nullptr;
    engine::ProgressBar* _reviveTimerBar = nullptr;
    bool _controlHintShowing = false;
    bool _reviveDialogShowing = false;
    engine::Vec2 _hintCentre;
    float _hintWidthDivisor = HINT_WIDTH_DIVISOR;
    float _ringRadius = RING_RADIUS;
    float _knobFraction = KNOB_FRACTION;
    float _reviveStartTime = 0.0f;
    bool _exitRequested = false;

    PositionSource _positionSource;
};
