/*
 * Checks where a TextButton puts its title in each state and how its three pictures are coloured.
 * The title sits in the centre of the content box and sinks by the drop given to create() while
 * the button is pressed, disabled or dimmed. Since position depends on both size and state, the
 * tests change one while the other is in force. The last test makes sure that a button without
 * pictures still takes clicks.
 */
#include "game/ui/TextButton.h"

#include "engine/scene/Label.h"
#include "engine/ui/Scale9Sprite.h"
#include "tests/game/ui/UiFixture.h"

#include <functional>

using engine::Size;

namespace {

class TextButtonTest : public UiTest {
protected:
    TextButton* makeButton() {
        // The disabled state reuses the pressed picture file, and 8 is the title's drop.
        TextButton* button = TextButton::create(Res::MAIN_BTN_STYLE, Res::MAIN_BTN_STYLE_PRESSED,
                                                Res::MAIN_BTN_STYLE_PRESSED, 8.0f);
        EXPECT_NE(button, nullptr);
        button->setScale9Enabled(true);
        // This size puts the centre at (212.5, 35), the resting place the expected positions are
        // worked out from.
        button->setContentSize(Size(425, 70));
        button->setTitleLabel(engine::Label::createWithTTF("Play", Res::MAIN_FONT, 30));
        scene->addChild(button);
        return button;
    }
};

struct StateCase {
    const char* name;
    std::function<void(TextButton*)> enter;
    // Expected height of the title: 35 at rest, or 35 - 8 = 27 when sunk.
    float titleY;
};

} // namespace

TEST_F(TextButtonTest, TitleSinksByTheDropWhilePressedOrDisabled) {
    const StateCase cases[] = {
        {"normal", [](TextButton*) {}, 35.0f},
        {"pressed", [](TextButton* b) { b->setHighlighted(true); }, 27.0f},
        {"disabled", [](TextButton* b) { b->setEnabled(false); }, 27.0f},
        {"dimmed", [](TextButton* b) { b->setBright(false); }, 27.0f},
        {"released",
         [](TextButton* b) {
             b->setHighlighted(true);
             b->setHighlighted(false);
         },
         35.0f},
        {"re-enabled",
         [](TextButton* b) {
             // Going in and out of a state must bring the title back to 35, so the drop cannot add
             // up over repeated changes.
             b->setEnabled(false);
             b->setEnabled(true);
         },
         35.0f},
    };
    for (const StateCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new button for each case, so no state carries over from the one before.
        TextButton* button = makeButton();
        c.enter(button);
        ASSERT_NE(button->getTitleLabel(), nullptr);
        EXPECT_FLOAT_EQ(button->getTitleLabel()->getPositionX(), 212.5f);
        EXPECT_FLOAT_EQ(button->getTitleLabel()->getPositionY(), c.titleY);
    }
}

TEST_F(TextButtonTest, TitleKeepsItsDropWhenReplacedOrResizedWhileDisabled) {
    TextButton* button = makeButton();
    button->setEnabled(false);
    // A new label has to take on the drop of the current state, not wait for the next state
    // change.
    button->setTitleLabel(engine::Label::createWithTTF("Later", Res::MAIN_FONT, 24));
    EXPECT_FLOAT_EQ(button->getTitleLabel()->getPositionY(), 27.0f);
    button->setTitleText("Now");
    EXPECT_FLOAT_EQ(button->getTitleLabel()->getPositionY(), 27.0f);
    button->setContentSize(Size(200, 100));
    EXPECT_FLOAT_EQ(button->getTitleLabel()->getPositionX(), 100.0f);
    // Half the new height less the drop: 100 / 2 - 8 = 42.
    EXPECT_FLOAT_EQ(button->getTitleLabel()->getPositionY(), 42.0f);
}

TEST_F(TextButtonTest, DisabledPictureIsDarkenedAndTheOthersAreNot) {
    TextButton* button = makeButton();
    // Both states use the same picture file, so this tint is what sets disabled apart from
    // pressed.
    EXPECT_EQ(button->getRendererDisabled()->getColor(), (engine::Color3B{64, 64, 64}));
    EXPECT_EQ(button->getRendererNormal()->getColor(), engine::Color3B::WHITE);
    EXPECT_EQ(button->getRendererClicked()->getColor(), engine::Color3B::WHITE);
    EXPECT_FLOAT_EQ(button->getTitleDrop(), 8.0f);
}

TEST_F(TextButtonTest, MissingPicturesStillGiveAWorkingButton) {
    // One name that has no file and two empty ones: create() must still return a button.
    TextButton* button = TextButton::create("nope.png", "", "", 8.0f);
    ASSERT_NE(button, nullptr);
    bool clicked = false;
    button->addClickEventListener([&](engine::Ref*) { clicked = true; });
    // An explicit size gives the button an area to hit that does not depend on a picture.
    button->setContentSize(Size(100, 50));
    button->setPosition(200, 200);
    scene->addChild(button);
    director->step(0.0f);
    EXPECT_TRUE(tap({200, 200}));
    // The claim alone shows that the touch landed; this shows that the click listener ran as well.
    EXPECT_TRUE(clicked);
}
