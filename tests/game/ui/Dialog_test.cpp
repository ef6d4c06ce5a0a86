/*
 * Checks how a dialog stacks its contents, shows and hides itself and answers touches, including
 * the rate-us flow. Tests build a dialog by chaining add calls, which return the dialog, then show
 * it and advance time with run before tapping buttons or reading positions. The dialog is a child
 * of its backdrop, and the backdrop is the node attached to the scene; that is why an empty scene
 * stands for a closed dialog, and why touches that miss the dialog's buttons end at the backdrop.
 * Tapping a star adds an analytics event, perhaps a platform call, and a timed farewell.
 */
#include "game/ui/Dialog.h"

#include "engine/scene/Label.h"
#include "engine/ui/Button.h"
#include "game/ui/TextButton.h"
#include "tests/game/ui/UiFixture.h"

#include <cmath>
#include <string>
#include <vector>

using engine::Button;
using engine::Color3B;
using engine::Color4B;
using engine::Label;
using engine::Node;
using engine::Size;
using engine::Vec2;

namespace {

constexpr Color4B GREY{166, 166, 166, 255};
constexpr Color3B RED{229, 40, 80};
constexpr Color3B GREEN{103, 203, 48};

class DialogTest : public UiTest {
protected:
    // A shown dialog whose animations have finished.
    Dialog* shown(Dialog* dialog) {
        dialog->show();
        // The show animation takes 0.3 s; the extra 0.05 s makes sure its last step has run.
        run(0.35f);
        return dialog;
    }

    // The rate-us prompt as the main menu builds it.
    Dialog* rateUsPrompt() {
        Dialog* dialog = Dialog::create(scene, 650, 0);
        // The empty nodes are spacers: height 1 plus a gap of 16 above and below adds 33 to the
        // stack. The names on the message and the dismiss button let tests find them with
        // getChildByName.
        dialog->addText("Rate Zorvo", 32, Color4B{224, 135, 39, 255})
            ->addNode(Node::create(), Size(0, 1), 1.0f, 16.0f)
            ->addText("We would love your feedback! How\n would you rate Zorvo", 22,
                      Color4B{80, 80, 80, 255}, engine::TextHAlignment::CENTER, "rateUsMessage")
            ->addNode(Node::create(), Size(0, 1), 1.0f, 16.0f)
            ->generateRateUsStars()
            ->addTextBtn([this] { ++dismissed; }, "Not now", 23, Color3B{130, 130, 130}, true,
                         "dismissRateUs");
        return shown(dialog);
    }

    int dismissed = 0;
};

float heightOf(const Node* node) {
    // The stack counts scaled heights: a node 30 high at scale 0.5 takes 15.
    return node->getContentSize().height * node->getScaleY();
}

} // namespace

TEST_F(DialogTest, StacksThreeTextsFromTheTopEdgeDown) {
    Dialog* dialog = Dialog::create(scene, 500, 0);
    ASSERT_NE(dialog, nullptr);
    dialog->addText("Exit", 48, Res::HEADER_TXT_COL)
        ->addText("Are you sure?", 22, GREY)
        ->addText("A line long enough that it has to wrap at the width of the dialog, twice "
                  "over at the very least, when it is set at this size",
                  22, GREY);
    ASSERT_EQ(dialog->getChildrenCount(), 3u);
    std::vector<Label*> labels;
    for (Node* child : dialog->getChildren()) labels.push_back(dynamic_cast<Label*>(child));
    for (Label* label : labels) {
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->getFontFile(), Res::MAIN_FONT);
        EXPECT_FLOAT_EQ(label->getContentSize().width, 500.0f); // wrapped to the dialog
        EXPECT_FLOAT_EQ(label->getLineSpacing(), 14.0f);
        EXPECT_EQ(label->getVerticalAlignment(), engine::TextVAlignment::TOP);
    }
    EXPECT_GT(labels[2]->getLineCount(), 1u);
    EXPECT_EQ(labels[0]->getTextColor(), Res::HEADER_TXT_COL);

    const float h1 = heightOf(labels[0]), h2 = heightOf(labels[1]), h3 = heightOf(labels[2]);
    // Three texts with a gap of 16 above and below each make six gaps. The content size adds one
    // more 16 to the stacked height.
    const float height = h1 + h2 + h3 + 6 * 16;
    EXPECT_FLOAT_EQ(dialog->getStackedHeight(), height);
    EXPECT_EQ(dialog->getContentSize(), Size(500, height + 16));
    // Positions come from a cursor that starts at height - 16, drops 16 before a node, and after
    // it drops the node's height and another 16; hence the 32 between neighbours.
    EXPECT_EQ(labels[0]->getPosition(), Vec2(250, height - 32));
    EXPECT_EQ(labels[1]->getPosition(), Vec2(250, height - 32 - h1 - 32));
    EXPECT_EQ(labels[2]->getPosition(), Vec2(250, height - 32 - h1 - 32 - h2 - 32));
}

TEST_F(DialogTest, LatestSpacingRelaysEveryNodeWhileTheHeightKeepsEarlierGaps) {
    Dialog* dialog = Dialog::create(scene, 500, 10);
    Node* a = Node::create();
    Node* b = Node::create();
    Node* c = Node::create();
    dialog->addNode(a, Size(100, 40), 1.0f, 16.0f)->addNode(b, Size(100, 30), 0.5f, 16.0f);
    // The starting height of 10, then 40 + 32 = 72 for a, then 30 * 0.5 + 32 = 47 for b.
    EXPECT_FLOAT_EQ(dialog->getStackedHeight(), 10 + 72 + 47);
    dialog->addNode(c, Size(10, 10), 1.0f, 20.0f);

    // The third node adds 10 + 2 * 20 = 50, while the first two stay counted with gaps of 16.
    // Positions, in contrast, are worked out afresh with 20 for all three nodes.
    EXPECT_FLOAT_EQ(dialog->getStackedHeight(), 10 + 72 + 47 + 50);
    EXPECT_FLOAT_EQ(dialog->getSpacing(), 20.0f);
    EXPECT_EQ(dialog->getContentSize(), Size(500, 179 + 20));
    // From 179 - 20: each node 20 below the previous gap, then its height and 20 more.
    EXPECT_EQ(a->getPosition(), Vec2(250, 139));
    EXPECT_EQ(b->getPosition(), Vec2(250, 139 - 40 - 40));
    EXPECT_EQ(c->getPosition(), Vec2(250, 59 - 15 - 40));
    EXPECT_FLOAT_EQ(b->getScale(), 0.5f);
}

TEST_F(DialogTest, NodesAttachedByHandKeepTheirPlaceWhenTheStackGrows) {
    Dialog* dialog = Dialog::create(scene, 800, 20);
    dialog->addNode(Node::create(), Size(660, 360), 1.0f, 16.0f);
    Node* close = Node::create();
    close->setPosition(800, 420);
    // Added with addChild instead of addNode, the node is not part of the stack, so the layout
    // that follows the next addNode must pass it by.
    dialog->addChild(close);
    dialog->addNode(Node::create(), Size(0, 1), 1.0f, 16.0f);
    EXPECT_EQ(close->getPosition(), Vec2(800, 420));
}

TEST_F(DialogTest, ButtonsStackInTheOrderTheyAreAddedWithTheirOwnShapes) {
    Dialog* dialog = Dialog::create(scene, 550, 0);
    auto noop = [] {};
    dialog->addBtn(noop, "Play", 30, GREEN, true, "play")
        ->addBtnWithDimen(noop, "Update", 24, 200, 75, GREEN, false, "update")
        ->addBtnWithImage(noop, "revive_btn.png", "revive_btn_pressed.png", true, "reviveNow")
        ->addTextBtn(noop, "Skip", 26, Color3B{125, 125, 125}, false, "skipRevive")
        ->addExitBtn("Ok", noop, 99.0f, 300, 60)
        ->addAlignedBtns(noop, noop, "No", "Yes", RED, GREEN);

    struct Expected {
        const char* name;
        Size size;
        Vec2 anchor;
        bool visible;
        bool enabled;
    };
    // One row per add call, in call order. An empty size means the size is not compared, as a text
    // button's depends on its text.
    const Expected expected[] = {
        {"play", {425, 70}, Vec2::ANCHOR_MIDDLE, true, true},
        {"update", {200, 75}, Vec2::ANCHOR_MIDDLE_TOP, true, false},
        {"reviveNow", {225, 40}, Vec2::ANCHOR_MIDDLE, true, true},
        {"skipRevive", {}, Vec2::ANCHOR_MIDDLE, false, false},
        {"", {300, 60}, Vec2::ANCHOR_MIDDLE, true, true},
        {"", {425, 60}, Vec2::ANCHOR_BOTTOM_LEFT, true, true},
    };
    const auto& children = dialog->getChildren();
    ASSERT_EQ(children.size(), std::size(expected));
    // Repeats the layout by hand: start 16 below the stacked height, then leave 16 before and
    // after each node. The invisible Skip button takes up its place in the stack like the others.
    float y = dialog->getStackedHeight() - 16;
    for (size_t i = 0; i < children.size(); ++i) {
        SCOPED_TRACE(i);
        Node* node = children[i];
        const Expected& e = expected[i];
        EXPECT_EQ(node->getName(), e.name);
        if (e.size != Size::ZERO) {
            EXPECT_EQ(node->getContentSize(), e.size);
        }
        EXPECT_EQ(node->getAnchorPoint(), e.anchor);
        EXPECT_EQ(node->isVisible(), e.visible);
        if (auto* button = dynamic_cast<Button*>(node)) {
            EXPECT_EQ(button->isEnabled(), e.enabled);
        }
        y -= 16;
        EXPECT_EQ(node->getPosition(), Vec2(275, y));
        y -= heightOf(node) + 16;
    }

    // The styled buttons: tinted pictures, white titles in the asked size, sunk when disabled.
    auto* play = dynamic_cast<TextButton*>(children[0]);
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(play->getColor(), GREEN);
    // With cascading off the green tint stays on the picture, which is why the title below is
    // still displayed white.
    EXPECT_FALSE(play->isCascadeColorEnabled());
    EXPECT_TRUE(play->isScale9Enabled());
    EXPECT_EQ(play->getCapInsets(), engine::Rect(16, 16, 199, 64));
    ASSERT_NE(play->getTitleLabel(), nullptr);
    EXPECT_EQ(play->getTitleLabel()->getString(), "Play");
    EXPECT_FLOAT_EQ(play->getTitleLabel()->getFontSize(), 30.0f);
    EXPECT_EQ(play->getTitleLabel()->getDisplayedColor(), Color3B::WHITE);
    EXPECT_FLOAT_EQ(play->getTitleDrop(), 8.0f);

    auto* update = dynamic_cast<TextButton*>(children[1]);
    ASSERT_NE(update, nullptr);
    EXPECT_EQ(update->getOpacity(), 75);
    // The disabled button's title sits 8 below the middle of its height of 75, at 29.5.
    EXPECT_FLOAT_EQ(update->getTitleLabel()->getPositionY(), 75.0f / 2 - 8);

    auto* skip = dynamic_cast<Button*>(children[3]);
    ASSERT_NE(skip, nullptr);
    EXPECT_EQ(skip->getTitleLabel()->getTextColor(), (Color4B{125, 125, 125, 255}));
    EXPECT_FLOAT_EQ(skip->getTitleLabel()->getFontSize(), 26.0f);

    auto* exit = dynamic_cast<TextButton*>(children[4]);
    ASSERT_NE(exit, nullptr);
    EXPECT_EQ(exit->getColor(), Dialog::EXIT_BUTTON_TINT);
    EXPECT_FLOAT_EQ(exit->getTitleLabel()->getFontSize(), 24.0f);

    Node* row = children[5];
    ASSERT_EQ(row->getChildrenCount(), 2u);
    auto* no = dynamic_cast<TextButton*>(row->getChildren()[0]);
    auto* yes = dynamic_cast<TextButton*>(row->getChildren()[1]);
    ASSERT_TRUE(no && yes);
    EXPECT_EQ(no->getContentSize(), Size(207, 70));
    EXPECT_EQ(no->getAnchorPoint(), Vec2::ANCHOR_MIDDLE_LEFT);
    // The row has its origin at the dialog's centre line, so x = -217 with a left anchor covers
    // -217 to -10 and the other button 10 to 217, leaving 20 between them.
    EXPECT_EQ(no->getPosition(), Vec2(-217, 0));
    EXPECT_EQ(no->getColor(), RED);
    EXPECT_EQ(yes->getAnchorPoint(), Vec2::ANCHOR_MIDDLE_RIGHT);
    EXPECT_EQ(yes->getPosition(), Vec2(217, 0));
    EXPECT_FLOAT_EQ(yes->getTitleLabel()->getFontSize(), 25.0f);
}

TEST_F(DialogTest, ShowDimsTheScreenAndRaisesThePanelInThreeTenths) {
    Dialog* dialog = Dialog::create(scene, 500, 100);
    Button* backdrop = dialog->getBackdrop();
    ASSERT_NE(backdrop, nullptr);
    EXPECT_EQ(backdrop->getParent(), scene);
    EXPECT_EQ(backdrop->getLocalZOrder(), 100);
    EXPECT_EQ(dialog->getParent(), backdrop);
    EXPECT_EQ(backdrop->getContentSize(), Size(SCREEN_WIDTH, SCREEN_HEIGHT));
    EXPECT_EQ(backdrop->getPosition(), Vec2(640, 360));
    EXPECT_EQ(backdrop->getColor(), Color3B::BLACK);
    EXPECT_EQ(backdrop->getOpacity(), 255); // opaque until shown
    EXPECT_EQ(dialog->getAnchorPoint(), Vec2::ANCHOR_MIDDLE);
    EXPECT_EQ(dialog->getContentSize(), Size(500, 100));

    dialog->show();
    // show sets the starting state at once: transparent backdrop, panel at the bottom edge with
    // scale 0. Opacity, position and scale then change together for 0.3 s.
    EXPECT_EQ(backdrop->getOpacity(), 0);
    EXPECT_EQ(dialog->getPosition(), Vec2(640, 0));
    EXPECT_FLOAT_EQ(dialog->getScale(), 0.0f);

    run(0.15f);
    // Half of the 0.3 s has passed, so each value is halfway: opacity 25 of 50, scale 0.5 and y
    // 180 of 360. The tolerances leave room for the size of the time steps.
    EXPECT_NEAR(backdrop->getOpacity(), 25, 1);
    EXPECT_NEAR(dialog->getScale(), 0.5f, 0.02f);
    EXPECT_NEAR(dialog->getPositionY(), 180.0f, 4.0f);

    run(0.2f);
    EXPECT_EQ(backdrop->getOpacity(), 50);
    EXPECT_FLOAT_EQ(dialog->getScale(), 1.0f);
    EXPECT_EQ(dialog->getPosition(), Vec2(640, 360));
    // The dimmer's black and transparency stay on the dimmer.
    EXPECT_EQ(dialog->getDisplayedOpacity(), 255);
    EXPECT_EQ(dialog->getDisplayedColor(), Color3B::WHITE);
}

TEST_F(DialogTest, HideShrinksTheDialogAndThenDetachesIt) {
    Dialog* dialog = shown(Dialog::create(scene, 500, 100));
    Button* backdrop = dialog->getBackdrop();
    dialog->hide();
    run(0.15f);
    EXPECT_NEAR(backdrop->getOpacity(), 25, 1);
    EXPECT_NEAR(dialog->getScale(), 0.5f, 0.02f);
    EXPECT_NEAR(dialog->getPositionY(), 180.0f, 4.0f);
    // At 0.25 s the dialog is still attached, as it is detached only once the full 0.3 s have
    // passed.
    run(0.1f);
    EXPECT_EQ(scene->getChildrenCount(), 1u);
    run(0.1f);
    EXPECT_EQ(scene->getChildrenCount(), 0u); // backdrop and dialog gone together
}

TEST_F(DialogTest, HideImmediateRightAfterShowRemovesItWithoutFinishingTheAnimations) {
    Dialog* dialog = Dialog::create(scene, 500, 100);
    dialog->show();
    director->step(0.05f);
    // Removal could drop the last reference, so the test holds both nodes to read them afterwards
    // and releases them at the end.
    dialog->retain();
    Button* backdrop = dialog->getBackdrop();
    backdrop->retain();
    dialog->hideImmediate();
    EXPECT_EQ(scene->getChildrenCount(), 0u);
    EXPECT_EQ(backdrop->getParent(), nullptr);
    // Values taken at the moment of removal: a scale below 1 shows the animation was cut short,
    // and equal values half a second later show that no action went on running.
    const float scale = dialog->getScale();
    const uint8_t dim = backdrop->getOpacity();
    run(0.5f);
    EXPECT_LT(scale, 1.0f);
    EXPECT_FLOAT_EQ(dialog->getScale(), scale);
    EXPECT_EQ(backdrop->getOpacity(), dim);
    backdrop->release();
    dialog->release();
}

TEST_F(DialogTest, ButtonsRunTheirCallbacksAndTheBackdropSwallowsEveryOtherTouch) {
    int below = 0, played = 0, left = 0, right = 0;
    // A button as large as the screen, lying under the backdrop's order of 100, would catch
    // whatever touch the backdrop lets through.
    Button* under = Button::create(Res::WHITE_32X32);
    under->setContentSize(Size(SCREEN_WIDTH, SCREEN_HEIGHT));
    under->setPosition(640, 360);
    under->addClickEventListener([&](engine::Ref*) { ++below; });
    scene->addChild(under);

    Dialog* dialog = Dialog::create(scene, 500, 0);
    dialog->addBtn([&] { ++played; }, "Play", 30, GREEN)
        ->addAlignedBtns([&] { ++left; }, [&] { ++right; }, "No", "Yes", RED, GREEN);
    shown(dialog);

    Node* play = dialog->getChildren()[0];
    Node* row = dialog->getChildren()[1];
    EXPECT_TRUE(tap(centreOf(play)));
    EXPECT_TRUE(tap(centreOf(row->getChildren()[0])));
    EXPECT_TRUE(tap(centreOf(row->getChildren()[1])));
    EXPECT_TRUE(tap({10, 10}));                        // outside the panel
    // 240 right of centre is still on the panel, whose half width is 250, but beyond the Play
    // button's edge at 212.5 and the row's end at 217.
    EXPECT_TRUE(tap(centreOf(dialog) + Vec2(240, 0))); // on the panel, off the buttons
    EXPECT_EQ(played, 1);
    EXPECT_EQ(left, 1);
    EXPECT_EQ(right, 1);
    EXPECT_EQ(below, 0);
}

TEST_F(DialogTest, ExitButtonHidesTheDialogThenRunsItsCallback) {
    std::vector<std::string> order;
    Dialog* dialog = Dialog::create(scene, 500, 0);
    dialog->addText("Connection Lost", 40, Res::HEADER_TXT_COL)
        ->addExitBtn(
            "Ok",
            [&] {
                // The callback runs while the hide animation has yet to finish, so the backdrop is
                // still in the scene. Code in such a callback cannot take the dialog as gone.
                order.push_back(scene->getChildrenCount() == 1 ? "callback, dialog still up"
                                                               : "late");
            },
            0.0f, 300, 70);
    shown(dialog);
    EXPECT_TRUE(tap(centreOf(dialog->getChildren()[1])));
    EXPECT_EQ(order, std::vector<std::string>{"callback, dialog still up"});
    run(0.4f);
    EXPECT_EQ(scene->getChildrenCount(), 0u);

    // An exit button without a callback only hides.
    Dialog* plain = shown(Dialog::create(scene, 500, 0)->addExitBtn("Ok", nullptr, 0, 300, 70));
    EXPECT_TRUE(tap(centreOf(plain->getChildren()[0])));
    run(0.4f);
    EXPECT_EQ(scene->getChildrenCount(), 0u);
}

TEST_F(DialogTest, HiddenTextButtonCannotBeTappedUntilItsOwnerEnablesIt) {
    int skipped = 0;
    Dialog* dialog = Dialog::create(scene, 550, 0);
    dialog->addText("SECOND CHANCE?", 42, Color4B{223, 0, 75, 255})
        ->addTextBtn([&] { ++skipped; }, "Skip", 26, Color3B{125, 125, 125}, false, "skipRevive");
    shown(dialog);
    auto* skip = dialog->getChildByName<Button>("skipRevive");
    ASSERT_NE(skip, nullptr);
    // Large enough to aim at the word, whatever the transparent picture's size.
    EXPECT_GE(skip->getContentSize().width, skip->getTitleLabel()->getContentSize().width);
    // The spot is taken while the button is hidden, since a hidden button keeps its place in the
    // stack and does not move when it is made visible.
    const Vec2 at = centreOf(skip);
    tap(at);
    EXPECT_EQ(skipped, 0);
    skip->setVisible(true);
    skip->setEnabled(true);
    tap(at);
    EXPECT_EQ(skipped, 1);
}

TEST_F(DialogTest, TutorialLineIsFourPiecesSideBySideAndSwitchesInPlace) {
    Dialog* dialog = Dialog::create(scene, 800, 20);
    const Color4B orange{255, 136, 55, 255}, purple{123, 78, 163, 255};
    dialog->addTutorialText("bombs ", "blast away enemies!", 28, 28, orange, "tutorialText");
    Node* row = dialog->getChildByName("tutorialText");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->getAnchorPoint(), Vec2::ANCHOR_MIDDLE);

    auto check = [&](const char* special1, const char* special2, const Color4B& colour) {
        const char* names[] = {"commonTxt1", "specialTxt1", "commonTxt2", "specialTxt2"};
        const char* texts[] = {"Use your ", special1, "to ", special2};
        float x = 0;
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(names[i]);
            auto* piece = row->getChildByName<Label>(names[i]);
            ASSERT_NE(piece, nullptr);
            EXPECT_EQ(piece->getString(), texts[i]);
            // Odd pieces are the special words and carry the given colour; even ones stay black.
            EXPECT_EQ(piece->getTextColor(), i % 2 ? colour : Color4B::BLACK);
            EXPECT_EQ(piece->getAnchorPoint(), Vec2::ANCHOR_MIDDLE_LEFT);
            EXPECT_FLOAT_EQ(piece->getPositionX(), x);
            // Each piece starts where the previous one ends, cut to a whole number: a first piece
            // 70.6 wide puts the second at 70. The last value is the row's width.
            x = std::trunc(x + piece->getContentSize().width);
        }
        EXPECT_FLOAT_EQ(row->getContentSize().width, x);
        EXPECT_FLOAT_EQ(row->getContentSize().height,
                        row->getChildByName("specialTxt1")->getContentSize().height);
    };
    check("bombs ", "blast away enemies!", orange);
    const float before = row->getContentSize().width;
    dialog->switchTutorialText("boost ", "evade enemy bombs!", "tutorialText", purple);
    check("boost ", "evade enemy bombs!", purple);
    EXPECT_NE(row->getContentSize().width, before);
    dialog->switchTutorialText("x", "y", "noSuchRow", purple); // nothing to find, nothing done
    check("boost ", "evade enemy bombs!", purple);
}

TEST_F(DialogTest, StarsLightUpToTheTappedOneAndOnlyFourOrFiveOpenTheStore) {
    for (int index = 0; index < 5; ++index) {
        SCOPED_TRACE(index);
        // The recorders keep their entries from round to round, so they are emptied to let each
        // star count from zero.
        analytics->events.clear();
        platform->calls.clear();
        Dialog* dialog = rateUsPrompt();
        // This reference points into the dialog, so it is used only before the dialog closes at
        // the end of the round.
        const auto& stars = dialog->getStars();
        for (int i = 0; i < 5; ++i) {
            ASSERT_NE(stars[i].button, nullptr);
            EXPECT_EQ(stars[i].index, i);
            EXPECT_FALSE(stars[i].button->isBright());
            EXPECT_EQ(stars[i].button->getPosition(), Vec2(-199 + 102 * i, 0));
        }
        ASSERT_NE(dialog->getThankYouLabel(), nullptr);
        EXPECT_EQ(dialog->getThankYouLabel()->getString(), "Thank you for your feedback!");
        EXPECT_EQ(dialog->getThankYouLabel()->getOpacity(), 0);

        EXPECT_TRUE(tap(centreOf(stars[index].button)));
        for (int i = 0; i < 5; ++i) EXPECT_EQ(stars[i].button->isBright(), i <= index) << i;

        ASSERT_EQ(analytics->events.size(), 1u);
        EXPECT_EQ(analytics->events[0].name, "rating_response");
        ASSERT_EQ(analytics->events[0].params.size(), 1u);
        EXPECT_EQ(analytics->events[0].params[0].key, "in_game_rateus");
        EXPECT_EQ(analytics->events[0].params[0].kind, AnalyticsParameter::Kind::Integer);
        // The event carries a rating from 1 to 5, while star indexes start at 0.
        EXPECT_EQ(analytics->events[0].params[0].integer, index + 1);

        // The store opens about half a second after the tap: not yet at 0.45 s, done by 0.55 s,
        // and only for indexes 3 and 4.
        run(0.45f);
        EXPECT_TRUE(platform->calls.empty());
        run(0.1f);
        const std::vector<RecordingPlatformBackend::Call> store{{"sendToPlayStore", ""}};
        EXPECT_EQ(platform->calls,
                  index > 2 ? store : std::vector<RecordingPlatformBackend::Call>{});
        run(4.0f);
        EXPECT_EQ(scene->getChildrenCount(), 0u);
    }
}

TEST_F(DialogTest, ThanksThePlayerAndClosesFourSecondsAfterTheTap) {
    Dialog* dialog = rateUsPrompt();
    Node* message = dialog->getChildByName("rateUsMessage");
    Node* dismiss = dialog->getChildByName("dismissRateUs");
    ASSERT_TRUE(message && dismiss);
    Label* thanks = dialog->getThankYouLabel();
    Button* star = dialog->getStars()[2].button;

    EXPECT_TRUE(tap(centreOf(star)));
    EXPECT_TRUE(User::HAS_RATED);
    EXPECT_TRUE(engine::SettingsStore::shared().getBool("HAS_RATED"));
    // A second store opened on the same path reads the file itself, so it sees the value only if
    // the first has already written it.
    engine::SettingsStore onDisk(engine::SettingsStore::shared().getFilePath());
    EXPECT_TRUE(onDisk.getBool("HAS_RATED")); // flushed at once

    // A second star tap while the thanks play is ignored.
    tap(centreOf(dialog->getStars()[4].button));
    EXPECT_EQ(analytics->events.size(), 1u);
    EXPECT_FALSE(dialog->getStars()[4].button->isBright());

    // In seconds after the tap, the old contents fade out from 0.5 to 1.5, the thanks fade in from
    // 2.0 to 3.0, and hiding starts at 4.0 and ends at 4.3. The samples below lie just beside
    // these points or halfway through a fade.
    run(0.45f);
    EXPECT_EQ(message->getOpacity(), 255);
    run(0.55f); // 1.0 s: halfway through the fade-out
    EXPECT_NEAR(message->getOpacity(), 128, 16);
    run(0.55f); // 1.55 s
    for (Node* node : {message, dismiss, static_cast<Node*>(star)})
        EXPECT_EQ(node->getOpacity(), 0);
    EXPECT_EQ(thanks->getOpacity(), 0);
    run(0.4f); // 1.95 s
    EXPECT_EQ(thanks->getOpacity(), 0);
    run(0.55f); // 2.5 s
    EXPECT_NEAR(thanks->getOpacity(), 128, 16);
    run(0.55f); // 3.05 s
    EXPECT_EQ(thanks->getOpacity(), 255);
    run(0.9f); // 3.95 s
    EXPECT_EQ(scene->getChildrenCount(), 1u);
    EXPECT_FLOAT_EQ(dialog->getScale(), 1.0f);
    run(0.4f); // 4.35 s: hidden and detached
    EXPECT_EQ(scene->getChildrenCount(), 0u);
    // Closing by itself must not count as a press on Not now.
    EXPECT_EQ(dismissed, 0);
    EXPECT_EQ(analytics->events.size(), 1u);
}

TEST_F(DialogTest, RefusesANullParentAndSurvivesMissingPicturesAndFont) {
    EXPECT_EQ(Dialog::create(nullptr, 500, 0), nullptr);

    // With no search paths, neither pictures nor the font can be found, so the chain below has to
    // go on returning the dialog even where a node was not made.
    engine::FileUtils::shared().setSearchPaths({});
    Dialog* dialog = Dialog::create(scene, 500, 0);
    ASSERT_NE(dialog, nullptr);
    dialog
        ->addText("no font", 22, GREY) // skipped: nothing to measure
        ->addBtn([] {}, "Play", 30, GREEN)
        ->addTutorialText("a", "b", 28, 28, GREY, "tutorialText")
        ->generateRateUsStars()
        ->show();
    EXPECT_EQ(dialog->getChildByName("tutorialText"), nullptr);
    EXPECT_EQ(dialog->getThankYouLabel(), nullptr);
    run(0.35f);
    // Rates by a direct call instead of a tap on a star. The closing sequence has to finish even
    // though the thank-you label is missing.
    dialog->updateRateUsStars(4);
    run(5.0f);
    EXPECT_EQ(scene->getChildrenCount(), 0u);
}
