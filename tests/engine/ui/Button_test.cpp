/*
 * Drives buttons with simulated touches and checks what their listeners hear, which look they show
 * and how size and title follow. Touches go through the dispatcher, as in a running game, so hit
 * testing, swallowing and the camera take part in the result. The outcome is mostly gathered as
 * text in a log, where the order of the entries matters as much as their presence. The shared
 * fixture supplies the scene, the dispatcher, test pictures and the helpers that tap, drag or
 * listen underneath.
 */
#include "UiFixture.h"
#include "engine/scene/Camera2D.h"
#include "engine/scene/Label.h"
#include "engine/ui/Button.h"
#include "engine/ui/Scale9Sprite.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace engine;
using uitest::UiTest;

namespace {

// The kind of subclass the game writes: its title sinks while pressed or disabled.
class SinkingButton : public Button {
public:
    // Uses the pressed picture for the disabled state too, matching the title, which sinks by the
    // same amount in both.
    static SinkingButton* create(const std::string& normal, const std::string& pressed) {
        return createNode<SinkingButton>(normal, pressed, pressed, TextureResType::LOCAL);
    }
    std::string hooks;

protected:
    // Each hook calls the base version first, so the subclass's title position is applied last,
    // then adds a letter to the record that shows which changes of look were announced, and in
    // what order.
    void onPressStateChangedToNormal() override {
        Button::onPressStateChangedToNormal();
        hooks += "N";
        sink(0.0f);
    }
    void onPressStateChangedToPressed() override {
        Button::onPressStateChangedToPressed();
        hooks += "P";
        sink(8.0f);
    }
    void onPressStateChangedToDisabled() override {
        Button::onPressStateChangedToDisabled();
        hooks += "D";
        sink(8.0f);
    }

private:
    // Measures from the middle of the button rather than from the title's present place, so
    // repeated calls do not add up. At a height of 70 the title sits at 35, or at 27 when sunk by
    // 8. A button without a title is left alone.
    void sink(float drop) {
        if (Label* title = getTitleLabel())
            title->setPositionY(getContentSize().height * 0.5f - drop);
    }
};

class ButtonTest : public UiTest {
protected:
    // A 100 x 40 button centred at (200, 200): its box is x 150..250, y 180..220.
    Button* makeButton() {
        Button* b = Button::create(picture("btn_normal", 100, 40), picture("btn_pressed", 100, 40),
                                   picture("btn_disabled", 100, 40));
        b->setPosition(200, 200);
        b->addTouchEventListener([this](Ref*, Widget::TouchEventType type) {
            // Indexed by the event type's numeric value, so the letters must stay in the enum's
            // order: began, moved, ended, cancelled. A new enum value needs an entry here.
            static const char* names[] = {"B", "M", "E", "C"};
            log += names[static_cast<int>(type)];
            log += " ";
        });
        b->addClickEventListener([this](Ref*) { log += "click "; });
        scene->addChild(b);
        return b;
    }
    std::string log;
};

} // namespace

TEST_F(ButtonTest, SwallowingButtonTakesItsTouchFromListenersUnderIt) {
    // Writes to the same log as the button, so one string shows both who got the touch and in
    // which order.
    catchAllBelow(log);
    Button* button = makeButton();

    tap({200, 200});
    EXPECT_EQ(log, "B E click ");

    log.clear();
    tap({300, 200}); // beside the button
    EXPECT_EQ(log, "under ");

    log.clear();
    button->setSwallowTouches(false);
    tap({200, 200});
    // Without swallowing, the listener underneath also hears the touch begin, after the button,
    // and the button still receives the end and reports its click.
    EXPECT_EQ(log, "B under E click ");
}

TEST_F(ButtonTest, FingerThatSlidesOffKeepsItsPhaseStreamAndDoesNotClick) {
    // The first point of a path begins the touch, the last one ends it, and those between are
    // moves. Where the finger is at the end decides between a click and a cancel, even if no move
    // announced that it had left. A touch that began elsewhere never becomes the button's, though
    // it may end on it.
    struct Case {
        const char* name;
        std::vector<Vec2> path; // began, moves..., ended
        const char* expected;
    };
    const Case cases[] = {
        {"released inside after wandering",
         {{200, 200}, {400, 200}, {210, 205}, {210, 205}},
         "B M M E click "},
        {"released outside", {{200, 200}, {220, 200}, {400, 400}, {400, 400}}, "B M M C "},
        {"released outside without a last move", {{200, 200}, {400, 200}}, "B C "},
        {"began outside: not the button's", {{100, 100}, {200, 200}, {200, 200}}, ""},
    };
    Button* button = makeButton();
    for (const Case& c : cases) {
        log.clear();
        drag(c.path);
        EXPECT_EQ(log, c.expected) << c.name;
        EXPECT_FALSE(button->isHighlighted()) << c.name;
    }

    // Highlighted only while the finger is on it; a cancelled touch cancels.
    log.clear();
    dispatcher->dispatchTouchBegan({200, 200});
    EXPECT_TRUE(button->isHighlighted());
    EXPECT_EQ(button->getCurrentRenderer(), button->getRendererClicked());
    dispatcher->dispatchTouchMoved({400, 200});
    EXPECT_FALSE(button->isHighlighted());
    EXPECT_EQ(button->getCurrentRenderer(), button->getRendererNormal());
    // The touch still belongs to the button after leaving it, so coming back lights it up again.
    dispatcher->dispatchTouchMoved({200, 210});
    EXPECT_TRUE(button->isHighlighted());
    dispatcher->dispatchTouchCancelled();
    EXPECT_EQ(log, "B M M C ");
}

TEST_F(ButtonTest, ButtonsThatMayNotBeTouchedLetTheTouchThrough) {
    struct Case {
        const char* name;
        void (*setUp)(Button* button, Node* parent);
    };
    const Case cases[] = {
        {"disabled", [](Button* b, Node*) { b->setEnabled(false); }},
        {"not touch-enabled", [](Button* b, Node*) { b->setTouchEnabled(false); }},
        {"invisible", [](Button* b, Node*) { b->setVisible(false); }},
        {"inside a hidden parent", [](Button*, Node* p) { p->setVisible(false); }},
        {"inside a disabled widget",
         [](Button*, Node* p) { static_cast<Widget*>(p)->setEnabled(false); }},
    };
    for (const Case& c : cases) {
        log.clear();
        // Takes away the previous case's button, which would otherwise still lie at the tapped
        // point.
        scene->removeAllChildren();
        catchAllBelow(log);
        // Has to be a Widget: the last case casts the parent to one in order to disable it.
        Widget* parent = Widget::create();
        scene->addChild(parent);
        Button* button = makeButton();
        // makeButton() has already put the button into the scene, so it must move to the new
        // parent. The extra reference keeps it alive while it has none, and the parent takes over
        // afterwards.
        button->retain();
        button->removeFromParent();
        parent->addChild(button);
        button->release();
        c.setUp(button, parent);
        tap({200, 200});
        EXPECT_EQ(log, "under ") << c.name;
    }

    // Dim (not bright) is only a look: the button still takes taps.
    log.clear();
    scene->removeAllChildren();
    Button* dim = makeButton();
    dim->setBright(false);
    EXPECT_EQ(dim->getCurrentRenderer(), dim->getRendererDisabled());
    tap({200, 200});
    EXPECT_EQ(log, "B E click ");
}

TEST_F(ButtonTest, DisablingDuringTheTouchCancelsIt) {
    Button* button = makeButton();
    // Takes the place of the listener from makeButton(); if both were kept, each letter would
    // appear twice. The letter is logged before the button is disabled, so the order holds even if
    // the cancel arrives from inside setEnabled(). The click listener stays in place and must not
    // fire.
    button->addTouchEventListener([&](Ref*, Widget::TouchEventType type) {
        log += type == Widget::TouchEventType::BEGAN ? "B " : "";
        if (type == Widget::TouchEventType::CANCELED) log += "C ";
        if (type == Widget::TouchEventType::BEGAN) button->setEnabled(false);
    });
    tap({200, 200});
    EXPECT_EQ(log, "B C ");
}

TEST_F(ButtonTest, HitTestGoesThroughTheSceneCamera) {
    Button* button = makeButton();
    // World point (100, 100) at the screen's lower-left, two world units per screen unit.
    scene->getCamera()->setPosition(100, 100);
    scene->getCamera()->setScale(2.0f);
    // The button's centre (200, 200) is now on screen at (50, 50).
    tap({50, 50});
    EXPECT_EQ(log, "B E click ");
    log.clear();
    // This tap hits the button while the camera is at rest. A hit test that compared raw screen
    // coordinates with the button's box would still accept it.
    tap({200, 200}); // world (500, 500): nothing there
    EXPECT_EQ(log, "");
    (void)button;
}

TEST_F(ButtonTest, StateHooksRunWhenTheLookChanges) {
    SinkingButton* button =
        SinkingButton::create(picture("tb_n", 200, 70), picture("tb_p", 200, 70));
    ASSERT_NE(button, nullptr);
    button->setTitleFontName("DejaVuSans.ttf");
    button->setTitleText("Play");
    ASSERT_NE(button->getTitleLabel(), nullptr);
    button->setPosition(400, 400);
    scene->addChild(button);
    EXPECT_FLOAT_EQ(button->getTitleLabel()->getPositionY(), 35.0f);

    dispatcher->dispatchTouchBegan({400, 400});
    EXPECT_FLOAT_EQ(button->getTitleLabel()->getPositionY(), 27.0f);
    dispatcher->dispatchTouchMoved({401, 400}); // still pressed: no repeat
    dispatcher->dispatchTouchEnded({401, 400});
    EXPECT_FLOAT_EQ(button->getTitleLabel()->getPositionY(), 35.0f);

    button->setEnabled(false);
    EXPECT_FLOAT_EQ(button->getTitleLabel()->getPositionY(), 27.0f);
    button->setEnabled(false); // already disabled: no hook
    button->setEnabled(true);
    button->setBright(false);
    button->setBright(true);
    // P and N come from the touch, the first D and N from setEnabled(), the second pair from
    // setBright(). Nothing was recorded while the button was being created, and neither the move
    // nor the repeated setEnabled(false) added a letter.
    EXPECT_EQ(button->hooks, "PNDNDN");
}

TEST_F(ButtonTest, SizeFollowsThePictureUntilSetAndNineSlicingStretchesIt) {
    Button* button = Button::create(picture("b9", 30, 20));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->getContentSize(), Size(30, 20));

    button->setScale9Enabled(true);
    button->setCapInsets(Rect(10, 5, 10, 10));
    button->setContentSize(Size(425, 70));
    EXPECT_EQ(button->getContentSize(), Size(425, 70));
    // All three states have a renderer although only a normal picture was given, and the hidden
    // ones must take the size as well, or the button would change shape when pressed or disabled.
    for (Scale9Sprite* r : {button->getRendererNormal(), button->getRendererClicked(),
                            button->getRendererDisabled()}) {
        EXPECT_EQ(r->getPreferredSize(), Size(425, 70));
        EXPECT_TRUE(r->isScale9Enabled());
    }
    // A new picture keeps a set size.
    button->loadTextureNormal(picture("b9b", 50, 50));
    EXPECT_EQ(button->getContentSize(), Size(425, 70));
    // Drops the size that was set and goes back to following the picture, which by now is the 50 x
    // 50 one.
    button->ignoreContentAdaptWithSize(true);
    EXPECT_EQ(button->getContentSize(), Size(50, 50));

    // The title stays centred as the size changes.
    button->setTitleText("Go");
    button->setContentSize(Size(200, 100));
    ASSERT_NE(button->getTitleLabel(), nullptr);
    EXPECT_EQ(button->getTitleLabel()->getPosition(), Vec2(100, 50));
}

TEST_F(ButtonTest, MissingPicturesLeaveAWorkingButton) {
    Button* button = Button::create("no_such_picture.png", "", "also_missing.png");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->getCurrentRenderer(), nullptr);
    // With no picture loaded there is none to take a size from, so the touchable area has to be
    // set by hand.
    button->setContentSize(Size(100, 40));
    button->setPosition(200, 200);
    button->addClickEventListener([this](Ref*) { log += "click "; });
    scene->addChild(button);
    tap({200, 200});
    EXPECT_EQ(log, "click ");
}

TEST_F(ButtonTest, ACallbackMayRemoveTheButton) {
    Button* button = makeButton();
    // Replaces the click listener from makeButton(). The removal gives up the scene's reference
    // while the button is still in the middle of handling the touch, so the button must stay valid
    // until this callback has returned. The pointer must not be used after the tap.
    button->addClickEventListener([&](Ref*) {
        log += "click ";
        button->removeFromParent();
    });
    AutoreleasePool::shared().drain(); // the scene now holds the only reference
    tap({200, 200});
    EXPECT_EQ(log, "B E click ");
    EXPECT_EQ(scene->getChildrenCount(), 0u);
    tap({200, 200});
    EXPECT_EQ(log, "B E click ");
}

TEST_F(ButtonTest, TitleTakesTheButtonsOpacityAndItsColourOnlyWhileCascading) {
    Button* button = makeButton();
    button->setTitleText("x");
    Label* title = button->getTitleLabel();
    ASSERT_NE(title, nullptr);
    button->setOpacity(75); // a disabled dialog button: title and picture alike
    EXPECT_EQ(title->getOpacity(), 75);
    button->setColor(Color3B(100, 50, 0)); // a tinted button keeps a white title
    EXPECT_EQ(title->getColor(), Color3B::WHITE);
    button->setCascadeColorEnabled(true);
    // Set again once cascading is on; the test does not settle whether switching it on alone would
    // recolour the title.
    button->setColor(Color3B(100, 50, 0));
    EXPECT_EQ(title->getColor(), Color3B(100, 50, 0));

    // What sits on a button (a dialog on its dimmed backdrop) keeps its own look.
    Node* onTop = Node::create();
    button->addChild(onTop);
    button->setCascadeColorEnabled(false);
    // The button's opacity is still 75, yet the child shows 255: the title gets the opacity as a
    // special case, not because the button cascades it to its children.
    EXPECT_EQ(onTop->getDisplayedOpacity(), 255);
    EXPECT_EQ(onTop->getDisplayedColor(), Color3B::WHITE);
}
