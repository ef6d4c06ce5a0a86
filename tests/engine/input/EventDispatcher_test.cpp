/*
 * Checks how touches, keys, text and mouse events find their listeners, first by calling
 * EventDispatcher directly and then by feeding SDL events to SdlEventPump, which translates them
 * and passes them on. A touch is offered to listeners in priority order; those that return true
 * from onTouchBegan follow it to its end or cancellation. Most listeners append short words to a
 * log, so one string comparison covers both who was called and in what order. The pump tests also
 * depend on the Director's frame and design sizes, which turn window pixels into screen
 * coordinates.
 */
#include "engine/director/Director.h"
#include "engine/input/EventDispatcher.h"
#include "engine/input/EventListener.h"
#include "engine/input/SdlEventPump.h"
#include "engine/scene/Scene.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

using namespace engine;

namespace {

class DispatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        director = Director::getInstance();
        director->reset();
        dispatcher = director->getEventDispatcher();
        scene = Scene::create();
        director->runWithScene(scene);
        // runWithScene takes effect only in the next step, so this makes the scene the running one
        // before any listener is attached to its nodes.
        director->step(0.0f);
    }
    void TearDown() override { director->reset(); }

    // A touch listener that writes "<name><phase>" into the log: b(egan), m, e, c.
    EventListenerTouchOneByOne* listener(const std::string& name, bool claims, bool swallows) {
        auto* l = EventListenerTouchOneByOne::create();
        l->setSwallowTouches(swallows);
        // The name is captured by value because the callbacks outlive this call. What onTouchBegan
        // returns is the claim: with false the listener hears nothing more of that touch.
        l->onTouchBegan = [this, name, claims](Touch*) {
            log += name + "b ";
            return claims;
        };
        l->onTouchMoved = [this, name](Touch*) { log += name + "m "; };
        l->onTouchEnded = [this, name](Touch*) { log += name + "e "; };
        l->onTouchCancelled = [this, name](Touch*) { log += name + "c "; };
        return l;
    }
    Node* attach(const std::string& name, bool claims, bool swallows, int z = 0) {
        Node* node = Node::create();
        scene->addChild(node, z);
        // The listener takes its place from the node's drawing order, so z decides who is asked
        // first, and it goes away with the node.
        dispatcher->addEventListenerWithSceneGraphPriority(listener(name, claims, swallows), node);
        return node;
    }
    // A whole touch from beginning to end, sent whether or not any listener claims it.
    void tap() {
        dispatcher->dispatchTouchBegan({10, 10});
        dispatcher->dispatchTouchMoved({12, 10});
        dispatcher->dispatchTouchEnded({14, 10});
    }

    Director* director = nullptr;
    EventDispatcher* dispatcher = nullptr;
    Scene* scene = nullptr;
    std::string log;
};

} // namespace

TEST_F(DispatchTest, SceneGraphListenersGoTopmostFirstAndSwallowingStopsTheRest) {
    attach("low", true, false, 0);
    Node* high = attach("high", true, false, 5);
    tap();
    // Both claim: both get the moves and the end, topmost first.
    EXPECT_EQ(log, "highb lowb highm lowm highe lowe ");

    log.clear();
    // Drawn above the other two, it is asked first; since it claims and swallows, they do not even
    // get the beginning of the touch.
    Node* top = attach("top", true, true, 9);
    tap();
    EXPECT_EQ(log, "topb topm tope ");

    // Global order beats local order; an invisible node (or parent) hears nothing.
    log.clear();
    top->setVisible(false);
    // The local order is still 5 against 0 for "low", but a global order of -1 now puts "high"
    // behind it.
    high->setGlobalZOrder(-1.0f);
    tap();
    EXPECT_EQ(log, "lowb highb lowm highm lowe highe ");
}

TEST_F(DispatchTest, OnlyClaimersHearTheRestOfTheTouch) {
    // This one is asked first because of its higher z. Declining does not block the touch, which
    // goes on to "yes".
    attach("no", false, false, 1);
    attach("yes", true, false, 0);
    tap();
    EXPECT_EQ(log, "nob yesb yesm yese ");

    // A touch nobody claims goes nowhere after began.
    log.clear();
    // Only the listeners go; the two nodes stay in the scene but no longer hear anything.
    dispatcher->removeAllEventListeners();
    attach("no", false, false);
    EXPECT_FALSE(dispatcher->dispatchTouchBegan({1, 1}));
    dispatcher->dispatchTouchMoved({2, 2});
    dispatcher->dispatchTouchEnded({3, 3});
    EXPECT_EQ(log, "nob ");
}

TEST_F(DispatchTest, FixedPrioritiesSurroundTheSceneGraph) {
    attach("graph", true, false);
    // Registered out of order on purpose, so the sequence in the log can only come from the
    // priorities. Negative ones come before the scene graph and positive ones after it, each group
    // in ascending order.
    EXPECT_TRUE(dispatcher->addEventListenerWithFixedPriority(listener("p5", true, false), 5));
    EXPECT_TRUE(dispatcher->addEventListenerWithFixedPriority(listener("p1", true, false), 1));
    EXPECT_TRUE(dispatcher->addEventListenerWithFixedPriority(listener("n1", true, false), -1));
    EXPECT_TRUE(dispatcher->addEventListenerWithFixedPriority(listener("n9", true, false), -9));
    // 0 is the scene graph's place.
    EXPECT_FALSE(dispatcher->addEventListenerWithFixedPriority(listener("zero", true, false), 0));
    dispatcher->dispatchTouchBegan({0, 0});
    EXPECT_EQ(log, "n9b n1b graphb p1b p5b ");
    // A cancellation goes to the claimers in the same order as the beginning did, and they get no
    // ended call.
    dispatcher->dispatchTouchCancelled();
    EXPECT_EQ(log, "n9b n1b graphb p1b p5b n9c n1c graphc p1c p5c ");
}

TEST_F(DispatchTest, OneTouchAtATimeAndRemovedNodesHearNothing) {
    Node* node = attach("a", true, false);
    EXPECT_TRUE(dispatcher->dispatchTouchBegan({0, 0}));
    // While one touch is down, another beginning is refused before any listener is asked, so the
    // log does not grow.
    EXPECT_FALSE(dispatcher->dispatchTouchBegan({50, 50})); // a second finger
    EXPECT_EQ(log, "ab ");

    // The node goes mid-touch: its listener is gone with it.
    node->removeFromParent();
    dispatcher->dispatchTouchMoved({1, 1});
    dispatcher->dispatchTouchEnded({1, 1});
    EXPECT_EQ(log, "ab ");
    EXPECT_EQ(dispatcher->getListenerCount(), 0u);

    // A listener may remove itself from its own callback.
    log.clear();
    auto* self = listener("s", true, false);
    // Set after creation because the callback needs the pointer to its own listener. It returns
    // true although it has just removed itself, so the rest of the tap shows that the removal wins
    // over the claim.
    self->onTouchBegan = [this, self](Touch*) {
        log += "sb ";
        dispatcher->removeEventListener(self);
        return true;
    };
    dispatcher->addEventListenerWithFixedPriority(self, 1);
    tap();
    EXPECT_EQ(log, "sb ");
}

TEST_F(DispatchTest, TouchPositionsAreTracked) {
    Vec2 start, previous, location;
    auto* l = EventListenerTouchOneByOne::create();
    l->onTouchBegan = [](Touch*) { return true; };
    // Each move overwrites the three values, so the checks see the second move: the start is still
    // (1, 2), while the previous position is the first move's and not the start.
    l->onTouchMoved = [&](Touch* t) {
        start = t->getStartLocation();
        previous = t->getPreviousLocation();
        location = t->getLocation();
    };
    dispatcher->addEventListenerWithFixedPriority(l, 1);
    dispatcher->dispatchTouchBegan({1, 2});
    dispatcher->dispatchTouchMoved({3, 4});
    dispatcher->dispatchTouchMoved({6, 8});
    EXPECT_EQ(start, (Vec2{1, 2}));
    EXPECT_EQ(previous, (Vec2{3, 4}));
    EXPECT_EQ(location, (Vec2{6, 8}));
}

TEST_F(DispatchTest, KeysReachEveryListenerUntilPropagationStops) {
    auto* first = EventListenerKeyboard::create();
    first->onKeyPressed = [this](KeyCode k) {
        log += "1:" + std::to_string(int(k)) + " ";
        if (k == KeyCode::KEY_SPACE) dispatcher->stopPropagation();
    };
    first->onKeyReleased = [this](KeyCode) { log += "1up "; };
    auto* second = EventListenerKeyboard::create();
    second->onKeyPressed = [this](KeyCode k) { log += "2:" + std::to_string(int(k)) + " "; };
    // Added before the first one but with the higher number, so it is called after it.
    dispatcher->addEventListenerWithFixedPriority(second, 2);
    dispatcher->addEventListenerWithFixedPriority(first, 1);

    dispatcher->dispatchKey(KeyCode::KEY_BACK, true);
    dispatcher->dispatchKey(KeyCode::KEY_SPACE, true);
    // Only the first listener has a release callback; the second leaves its own unset, which must
    // be tolerated. The call also shows that stopping propagation held for the space event alone.
    dispatcher->dispatchKey(KeyCode::KEY_BACK, false);
    // The expected text is built from the enum, so the test does not depend on the numeric values
    // of the key codes.
    const std::string back = std::to_string(int(KeyCode::KEY_BACK));
    const std::string space = std::to_string(int(KeyCode::KEY_SPACE));
    EXPECT_EQ(log, "1:" + back + " 2:" + back + " 1:" + space + " 1up ");

    std::string typed;
    auto* text = EventListenerTextInput::create();
    text->onTextInput = [&](const std::string& s) { typed += s; };
    dispatcher->addEventListenerWithFixedPriority(text, 1);
    // The last two bytes form one UTF-8 character, and the text must arrive with both of them
    // intact.
    dispatcher->dispatchTextInput("h\xC3\xA9");
    EXPECT_EQ(typed, "h\xC3\xA9");
}

TEST_F(DispatchTest, DesktopKeysMapToKeyCodes) {
    struct Case {
        int32_t sdl;
        bool textActive;
        KeyCode expected;
    };
    // Backspace depends on whether text is being entered: it edits the text then, and acts as Back
    // otherwise. Escape means Back in both states, and a key without a mapping, here Caps Lock,
    // gives KEY_NONE.
    const Case cases[] = {
        {SDLK_ESCAPE, false, KeyCode::KEY_BACK},
        {SDLK_ESCAPE, true, KeyCode::KEY_BACK},
        {SDLK_BACKSPACE, false, KeyCode::KEY_BACK},
        {SDLK_BACKSPACE, true, KeyCode::KEY_BACKSPACE},
        {SDLK_a, false, KeyCode::KEY_A},
        {SDLK_z, false, KeyCode::KEY_Z},
        {SDLK_5, false, KeyCode::KEY_5},
        {SDLK_F11, false, KeyCode::KEY_F11},
        {SDLK_RETURN, false, KeyCode::KEY_ENTER},
        {SDLK_SPACE, false, KeyCode::KEY_SPACE},
        {SDLK_LSHIFT, false, KeyCode::KEY_LEFT_SHIFT},
        {SDLK_RSHIFT, false, KeyCode::KEY_RIGHT_SHIFT},
        {SDLK_LEFT, false, KeyCode::KEY_LEFT_ARROW},
        {SDLK_CAPSLOCK, false, KeyCode::KEY_NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sdl);
        EXPECT_EQ(SdlEventPump::keyCodeFromSdl(c.sdl, c.textActive), c.expected);
    }
}

// With no button held the pointer only hovers: its moves and the wheel go to the mouse
// listeners, never to a touch; with the button held a move is the finger's.
TEST_F(DispatchTest, AHoveringPointerAndTheWheelReachTheMouseListeners) {
    // Set before any event is handled, because positions are converted with these sizes. One pixel
    // is 720 / 1080 = 2/3 of a unit, so the pointer at (1080, 270) lands at (720, (1080 - 270) *
    // 2/3) = (720, 540).
    director->setFrameSize(2160, 1080);
    director->setDesignResolutionSize(1280, 720); // visible 1440 × 720
    std::vector<Vec2> hovered, dragged;
    std::vector<Vec2> wheel;
    auto* mouse = EventListenerMouse::create();
    mouse->onMouseMove = [&](const Vec2& p) { hovered.push_back(p); };
    mouse->onMouseScroll = [&](const Vec2&, float dx, float dy) { wheel.push_back({dx, dy}); };
    dispatcher->addEventListenerWithFixedPriority(mouse, 1);
    auto* touch = EventListenerTouchOneByOne::create();
    touch->onTouchBegan = [](Touch*) { return true; };
    touch->onTouchMoved = [&](Touch* t) { dragged.push_back(t->getLocation()); };
    dispatcher->addEventListenerWithFixedPriority(touch, 2);

    SdlEventPump pump;
    SDL_Event move{};
    move.type = SDL_MOUSEMOTION;
    move.motion.x = 1080;
    move.motion.y = 270;
    pump.handleEvent(move);
    ASSERT_EQ(hovered.size(), 1u);
    EXPECT_EQ(hovered[0], (Vec2{720, 540}));
    EXPECT_TRUE(dragged.empty());
    SDL_Event press{};
    press.type = SDL_MOUSEBUTTONDOWN;
    press.button.button = SDL_BUTTON_LEFT;
    pump.handleEvent(press);
    // The very same event as before, but with the left button down it now reaches the touch
    // listener and no longer counts as hovering.
    pump.handleEvent(move);
    EXPECT_EQ(hovered.size(), 1u);
    EXPECT_EQ(dragged.size(), 1u);
    // A touch screen's own (synthesised) pointer does not hover.
    press.type = SDL_MOUSEBUTTONUP;
    // The button has to be up first, or the next move would count as a drag and say nothing about
    // hovering.
    pump.handleEvent(press);
    move.motion.which = SDL_TOUCH_MOUSEID;
    pump.handleEvent(move);
    EXPECT_EQ(hovered.size(), 1u);

    SDL_Event turn{};
    turn.type = SDL_MOUSEWHEEL;
    turn.wheel.y = -2;
    pump.handleEvent(turn);
    turn.wheel.direction = SDL_MOUSEWHEEL_FLIPPED; // "natural" scrolling reports it reversed
    turn.wheel.y = 1;
    // With the flipped direction the sign is turned back, so a reported 1 arrives as -1; the plain
    // event before it keeps its -2.
    pump.handleEvent(turn);
    EXPECT_EQ(wheel, (std::vector<Vec2>{{0, -2}, {0, -1}}));
}

TEST_F(DispatchTest, MouseActsAsTheFingerInScreenCoordinates) {
    director->setFrameSize(2160, 1080);
    director->setDesignResolutionSize(1280, 720); // visible 1440 × 720
    Vec2 began, ended;
    bool cancelled = false;
    auto* l = EventListenerTouchOneByOne::create();
    l->onTouchBegan = [&](Touch* t) {
        began = t->getLocation();
        return true;
    };
    l->onTouchEnded = [&](Touch* t) { ended = t->getLocation(); };
    l->onTouchCancelled = [&](Touch*) { cancelled = true; };
    dispatcher->addEventListenerWithFixedPriority(l, 1);

    SdlEventPump pump;
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = 1080;
    e.button.y = 270;
    pump.handleEvent(e);
    EXPECT_EQ(began, (Vec2{720, 540}));
    e.type = SDL_MOUSEBUTTONUP;
    e.button.x = 0;
    // The bottom left pixel corner of the frame, which is the origin on screen: y is (1080 - 1080)
    // * 2/3 = 0.
    e.button.y = 1080;
    pump.handleEvent(e);
    EXPECT_EQ(ended, (Vec2{0, 0}));

    // Losing the window's focus with the button down cancels the touch.
    e.type = SDL_MOUSEBUTTONDOWN;
    // The earlier touch has ended, so this press begins a new one and leaves something for the
    // loss of focus to cancel.
    pump.handleEvent(e);
    SDL_Event focus{};
    focus.type = SDL_WINDOWEVENT;
    focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    pump.handleEvent(focus);
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(dispatcher->isTouchDown());

    // Escape arrives as Back; closing the window asks to quit.
    std::string keys;
    auto* k = EventListenerKeyboard::create();
    k->onKeyPressed = [&](KeyCode code) { keys += code == KeyCode::KEY_BACK ? "back " : "other "; };
    dispatcher->addEventListenerWithFixedPriority(k, 2);
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_ESCAPE;
    pump.handleEvent(key);
    // Sent with the same key as before, so the single "back " in the log shows that the repeat was
    // dropped.
    key.key.repeat = 1; // held keys do not press again
    pump.handleEvent(key);
    EXPECT_EQ(keys, "back ");
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    // The pump only records the wish to quit; acting on it is left to whoever asks
    // isQuitRequested.
    pump.handleEvent(quit);
    EXPECT_TRUE(pump.isQuitRequested());
}

// Minimising or hiding the window sends the application to the background once (a held touch
// is cancelled first); restoring or showing it brings it back once.
TEST_F(DispatchTest, MinimisingAndRestoringTheWindowCallTheLifecycleHooksOnce) {
    bool cancelled = false;
    auto* l = EventListenerTouchOneByOne::create();
    l->onTouchBegan = [](Touch*) { return true; };
    l->onTouchCancelled = [&](Touch*) { cancelled = true; };
    dispatcher->addEventListenerWithFixedPriority(l, 1);

    std::string told;
    SdlEventPump pump;
    // Both hooks append to one string, which shows how often each was called as well as their
    // order.
    pump.setLifecycleHandlers([&] { told += "background "; }, [&] { told += "foreground "; });
    auto window = [&](uint8_t what) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = what;
        pump.handleEvent(e);
    };
    SDL_Event down{};
    down.type = SDL_MOUSEBUTTONDOWN;
    down.button.button = SDL_BUTTON_LEFT;
    // Leaves a touch held, so that going to the background has something to cancel.
    pump.handleEvent(down);

    window(SDL_WINDOWEVENT_MINIMIZED);
    // Minimising already sent the application to the background, so this second event changes no
    // state and calls no hook.
    window(SDL_WINDOWEVENT_HIDDEN); // the same trip
    EXPECT_EQ(told, "background ");
    EXPECT_TRUE(pump.isInBackground());
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(dispatcher->isTouchDown());
    window(SDL_WINDOWEVENT_RESTORED);
    // The restore has already brought the application back, so only one "foreground " is expected
    // from the pair.
    window(SDL_WINDOWEVENT_SHOWN);
    EXPECT_EQ(told, "background foreground ");
    // Hiding alone, without minimising, is enough to start a new trip, and showing alone ends it.
    // The hooks therefore fire once for each change of state, not once for the pump's lifetime.
    window(SDL_WINDOWEVENT_HIDDEN);
    window(SDL_WINDOWEVENT_SHOWN);
    EXPECT_EQ(told, "background foreground background foreground ");
    EXPECT_FALSE(pump.isInBackground());
}
