/*
 * Drives an IOEditBox by operating the EditBox inside it, much as a player's keyboard would, and
 * compares the two. The inner field takes the text and applies the length limit but is itself
 * invisible; the box's background and its two labels are what shows. nameBox() builds the box and
 * makes the fixture's RecordingDelegate its delegate. The tests then open the keyboard, insert or
 * delete text and close it, checking after the steps which label is visible, where the field has
 * moved and which events were recorded.
 */
#include "game/ui/IOEditBox.h"

#include "engine/ui/Scale9Sprite.h"
#include "tests/game/ui/UiFixture.h"

#include <string>
#include <vector>

using engine::Color3B;
using engine::Color4B;
using engine::EditBox;
using engine::Size;
using engine::TextHAlignment;
using engine::Vec2;

namespace {

// The main menu's side: remembers what it was told, in order.
class RecordingDelegate : public engine::EditBoxDelegate {
public:
    void editBoxEditingDidBegin(EditBox* box) override { record("begin", box); }
    // The text is joined onto the event name, so one comparison of the events vector checks both
    // the order of calls and what they carried.
    void editBoxTextChanged(EditBox* box, const std::string& text) override {
        record("changed:" + text, box);
    }
    void editBoxReturn(EditBox* box) override { record("return:" + box->getText(), box); }
    void editBoxEditingDidEnd(EditBox* box) override { record("end", box); }

    std::vector<std::string> events;
    // The pointer the callback handed over. The typing test finds the inner EditBox here, not the
    // IOEditBox around it.
    EditBox* lastBox = nullptr;

private:
    void record(const std::string& event, EditBox* box) {
        events.push_back(event);
        lastBox = box;
    }
};

const Size BOX{400, 60};

class IOEditBoxTest : public UiTest {
protected:
    // The name box as the main menu sets it up for a first start (no name yet).
    IOEditBox* nameBox() {
        engine::Scale9Sprite* picture = engine::Scale9Sprite::create(Res::INPUT_FIELD);
        EXPECT_NE(picture, nullptr);
        // Colour and opacity have to be set before create(): the first test expects them on the
        // box's own background, while this picture ends at opacity 0.
        picture->setColor(Color3B{30, 30, 30});
        picture->setOpacity(180);
        IOEditBox* box = IOEditBox::create(BOX, picture);
        EXPECT_NE(box, nullptr);
        // With true here and false for the input label below, the box starts with its placeholder
        // visible and its input label hidden.
        box->setPlaceholderLabel("Enter Nickname", Res::MAIN_FONT, 28, Color3B{160, 160, 160},
                                 TextHAlignment::CENTER, true);
        box->setInputLabel("", Res::MAIN_FONT, 28, Color3B::WHITE, TextHAlignment::CENTER, false);
        box->setReturnType(EditBox::KeyboardReturnType::DONE);
        box->setInputMode(EditBox::InputMode::SINGLE_LINE);
        box->setMaxLength(static_cast<int>(Config::MAX_NAME_SIZE));
        // The delegate is a plain pointer to a fixture member, which is still alive when
        // TearDown() resets the director.
        box->setDelegate(&menu);
        box->setPosition(640, 400);
        scene->addChild(box);
        _picture = picture;
        return box;
    }

    RecordingDelegate menu;
    engine::Scale9Sprite* _picture = nullptr;
};

} // namespace

TEST_F(IOEditBoxTest, DrawsItsOwnBackgroundOverAnInvisibleField) {
    IOEditBox* box = nameBox();
    EXPECT_EQ(box->getContentSize(), BOX);
    ASSERT_FALSE(box->getChildren().empty());
    EXPECT_EQ(box->getChildren()[0], box->getBackground()); // the first child
    ASSERT_NE(box->getBackground(), nullptr);
    EXPECT_EQ(box->getBackground()->getPreferredSize(), BOX);
    EXPECT_EQ(box->getBackground()->getColor(), (Color3B{30, 30, 30}));
    EXPECT_EQ(box->getBackground()->getOpacity(), 180);
    EXPECT_EQ(_picture->getOpacity(), 0); // the caller's picture became the field's, invisible

    EditBox* field = box->getEditBox();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->getContentSize(), BOX);
    EXPECT_EQ(field->getBackgroundSprite()->getOpacity(), 0);
    // Alpha 0 in both font colours keeps the field's own text from showing through behind the
    // labels that display it.
    EXPECT_EQ(field->getFontColor(), (Color4B{0, 0, 0, 0}));
    EXPECT_EQ(field->getPlaceholderFontColor(), (Color4B{0, 0, 0, 0}));
    EXPECT_EQ(field->getPosition(), Vec2::ZERO);
    EXPECT_EQ(field->getPlaceHolder(), "Enter Nickname");
    EXPECT_EQ(field->getMaxLength(), 16);
    EXPECT_EQ(field->getReturnType(), EditBox::KeyboardReturnType::DONE);
}

TEST_F(IOEditBoxTest, TypingHidesThePlaceholderAndShowsTheTextInTheInputLabelsLook) {
    IOEditBox* box = nameBox();
    ASSERT_TRUE(box->getPlaceholderLabel()->isVisible());
    ASSERT_FALSE(box->getInputLabel()->isVisible());
    EditBox* field = box->getEditBox();

    field->openKeyboard();
    EXPECT_FALSE(box->getPlaceholderLabel()->isVisible());
    EXPECT_TRUE(box->getInputLabel()->isVisible());
    EXPECT_EQ(field->getPosition(), Vec2(200, 0)); // nothing typed: caret at the centre

    field->insertText("Zorvo");
    engine::Label* input = box->getInputLabel();
    EXPECT_EQ(input->getString(), "Zorvo");
    EXPECT_EQ(input->getFontFile(), Res::MAIN_FONT);
    EXPECT_FLOAT_EQ(input->getFontSize(), 28.0f);
    EXPECT_EQ(input->getTextColor(), Color4B::WHITE);
    // Measured instead of written as a number, because it depends on the font in use.
    const float width = input->getContentSize().width;
    EXPECT_GT(width, 0.0f);
    // The field moves to the left end of the centred text: half of the 400 wide box less half the
    // text, so a text 80 wide would put it at x = 160.
    EXPECT_EQ(field->getPosition(), Vec2(200 - width / 2, 0));

    field->pressReturn();
    EXPECT_EQ(field->getPosition(), Vec2::ZERO);
    EXPECT_EQ(box->getText(), "Zorvo");
    // One insertText() call gives one change event, and the return is reported before the end of
    // editing.
    EXPECT_EQ(menu.events,
              (std::vector<std::string>{"begin", "changed:Zorvo", "return:Zorvo", "end"}));
    EXPECT_EQ(menu.lastBox, field);
}

TEST_F(IOEditBoxTest, TextStopsAtTheMaximumLength) {
    IOEditBox* box = nameBox();
    box->getEditBox()->openKeyboard();
    box->getEditBox()->insertText("abcdefghij");
    // The first call used 10 of the 16 characters, so just the first six of these 20, "klmnop",
    // fit.
    box->getEditBox()->insertText("klmnopqrstuvwxyz0123");
    EXPECT_EQ(box->getText(), "abcdefghijklmnop");
    EXPECT_EQ(box->getInputLabel()->getString(), "abcdefghijklmnop");
    // The delegate hears the text as it was cut, not as it was typed.
    EXPECT_EQ(menu.events.back(), "changed:abcdefghijklmnop");

    // A name set from the profile is cut the same way, label included.
    box->setInputLabel("a name far longer than sixteen", Res::MAIN_FONT, 28, Color3B::WHITE,
                       TextHAlignment::CENTER, true);
    // The label text passes through the field's limit: 30 characters come out as the first 16.
    EXPECT_EQ(box->getText(), "a name far longe");
    EXPECT_EQ(box->getInputLabel()->getString(), "a name far longe");
}

TEST_F(IOEditBoxTest, EmptiedBoxShowsItsPlaceholderAgainWhenEditingEnds) {
    IOEditBox* box = nameBox();
    EditBox* field = box->getEditBox();
    field->openKeyboard();
    field->insertText("x");
    // Typing first and then deleting brings the text back to empty with the keyboard still open,
    // so the box has to restore a placeholder it had already hidden.
    field->deleteBackward();
    field->closeKeyboard(); // a touch elsewhere, no return key
    EXPECT_TRUE(box->getPlaceholderLabel()->isVisible());
    EXPECT_FALSE(box->getInputLabel()->isVisible());
    EXPECT_EQ(field->getPosition(), Vec2::ZERO);
    EXPECT_EQ(menu.events.back(), "end");
}
