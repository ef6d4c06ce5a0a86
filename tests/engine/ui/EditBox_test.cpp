/*
 * Drives an edit box through the dispatcher, the way a keyboard and a finger would, and checks its
 * text, its limits and what its delegate hears. A tap or openKeyboard() starts editing, typed text
 * and keys then reach the box, and Enter, Back, a touch outside or leaving the scene ends it. The
 * delegate writes its callbacks into one string, so the tests compare their order along with their
 * content. The last test checks the UTF-8 helpers on their own, without a box.
 */
#include "UiFixture.h"
#include "engine/ui/EditBox.h"
#include "engine/ui/Utf8.h"

#include <gtest/gtest.h>

#include <string>

using namespace engine;
using uitest::UiTest;

namespace {

class RecordingDelegate : public EditBoxDelegate {
public:
    void editBoxEditingDidBegin(EditBox*) override { log += "begin "; }
    void editBoxTextChanged(EditBox*, const std::string& text) override {
        log += "changed(" + text + ") ";
    }
    // Reads the text from the box instead of a parameter, which shows that the box already holds
    // its final text when this callback runs.
    void editBoxReturn(EditBox* box) override {
        log += "return(" + box->getText() + ") ";
        editingWhenReturned = box->isEditing();
    }
    void editBoxEditingDidEnd(EditBox*) override { log += "end "; }
    std::string log;
    // Starts as true so that a return callback that never came fails the check as well.
    bool editingWhenReturned = true;
};

// A 300 x 60 name box centred at (640, 400): its box is x 490..790, y 370..430.
class EditBoxTest : public UiTest {
protected:
    EditBox* makeBox() {
        EditBox* box = EditBox::create(Size(300, 60), picture("field", 30, 30));
        box->setPosition(640, 400);
        box->setDelegate(&delegate);
        scene->addChild(box);
        return box;
    }
    // A full key stroke, pressed and then released.
    void key(KeyCode k) {
        dispatcher->dispatchKey(k, true);
        dispatcher->dispatchKey(k, false);
    }
    RecordingDelegate delegate;
};

} // namespace

TEST_F(EditBoxTest, DelegateHearsBeginChangesReturnAndEndInOrder) {
    EditBox* box = makeBox();
    tap({640, 400});
    EXPECT_TRUE(box->isEditing());
    EXPECT_TRUE(dispatcher->isTextInputActive()); // Backspace is Backspace now

    dispatcher->dispatchTextInput("a");
    dispatcher->dispatchTextInput("bé");
    key(KeyCode::KEY_BACKSPACE); // one character, both bytes of é
    key(KeyCode::KEY_ENTER);
    // Each piece of text gives one change however many characters it holds: "bé" arrives as a
    // whole. Return comes before end.
    EXPECT_EQ(delegate.log, "begin changed(a) changed(abé) changed(ab) return(ab) end ");
    // Editing is already over when the return callback runs, although the end callback has not yet
    // been sent.
    EXPECT_FALSE(delegate.editingWhenReturned);
    EXPECT_FALSE(box->isEditing());
    EXPECT_FALSE(dispatcher->isTextInputActive());

    // Not editing: typing and keys do nothing to the box.
    delegate.log.clear();
    dispatcher->dispatchTextInput("zzz");
    key(KeyCode::KEY_BACKSPACE);
    EXPECT_EQ(box->getText(), "ab");
    EXPECT_EQ(delegate.log, "");
}

TEST_F(EditBoxTest, MaximumLengthCountsCharactersNotBytes) {
    // The limit is in characters, and 0 means none. Text that is too long is cut, not refused as a
    // whole. In the last case the tab and the other control characters go, and so does the byte
    // C3: it announces a two-byte letter, but the bracket after it cannot continue one. The
    // bracket itself is kept.
    struct Case {
        const char* name;
        int maxLength;
        std::vector<std::string> typed;
        std::string expected;
    };
    const Case cases[] = {
        {"ascii cut", 5, {"abcdefgh"}, "abcde"},
        {"two-byte letters", 5, {"héllo wörld"}, "héllo"},
        {"one at a time", 3, {"ä", "ö", "ü", "ß"}, "äöü"},
        {"four-byte emoji count once",
         2,
         {"\xF0\x9F\x98\x80\xF0\x9F\x98\x81\xF0\x9F\x98\x82"},
         "\xF0\x9F\x98\x80\xF0\x9F\x98\x81"},
        {"no limit", 0, {"a long nickname that goes on"}, "a long nickname that goes on"},
        {"control characters and broken bytes dropped", 16, {"a\tb\x01\xC3(c\x7F"}, "ab(c"},
    };
    for (const Case& c : cases) {
        EditBox* box = makeBox();
        box->setMaxLength(c.maxLength);
        box->openKeyboard();
        for (const std::string& t : c.typed) dispatcher->dispatchTextInput(t);
        EXPECT_EQ(box->getText(), c.expected) << c.name;
        // Closing and removing the box leaves no editing box behind to take the next case's input.
        box->closeKeyboard();
        box->removeFromParent();
    }

    // setText and a lowered limit obey it too.
    EditBox* box = makeBox();
    box->setMaxLength(16);
    box->setText("abcdefghijklmnopqrstuvwxyz");
    EXPECT_EQ(box->getText(), "abcdefghijklmnop");
    // Lowering the limit cuts the text already in the box, not just what is typed later.
    box->setMaxLength(4);
    EXPECT_EQ(box->getText(), "abcd");
    // A full box takes no more, and says nothing.
    box->openKeyboard();
    // Drops the "begin" that opening the keyboard has just logged, so that an empty log means no
    // change was reported.
    delegate.log.clear();
    dispatcher->dispatchTextInput("e");
    EXPECT_EQ(box->getText(), "abcd");
    EXPECT_EQ(delegate.log, "");
}

// A byte limit (a fixed-width field) keeps whole characters only: the character that would
// cross it is left out, typed at once or one by one, set or lowered.
TEST_F(EditBoxTest, MaximumBytesNeverCutsACharacter) {
    // Fifteen letters and "é" would need 17 bytes, so the whole "é" is left out and 15 remain.
    // Typed separately, the refused "é" does not block the "b" after it, which fills byte 16.
    // Three-byte characters stop at 5 * 3 = 15, since a sixth would end at 18.
    struct Case {
        const char* name;
        int maxBytes;
        std::vector<std::string> typed;
        std::string expected;
    };
    const std::string fifteen(15, 'a');
    const Case cases[] = {
        {"ascii cut", 16, {"abcdefghijklmnopqrs"}, "abcdefghijklmnop"},
        {"a two-byte letter that would end at 17", 16, {fifteen + "é"}, fifteen},
        {"typed one by one", 16, {fifteen, "é", "b"}, fifteen + "b"},
        {"CJK: five of three bytes, the sixth does not fit",
         16,
         {"\xE5\x90\x8D\xE5\x89\x8D\xE5\x90\x8D\xE5\x89\x8D\xE5\x90\x8D\xE5\x89\x8D"},
         "\xE5\x90\x8D\xE5\x89\x8D\xE5\x90\x8D\xE5\x89\x8D\xE5\x90\x8D"},
        {"emoji", 6, {"\xF0\x9F\x98\x80\xF0\x9F\x98\x81"}, "\xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases) {
        EditBox* box = makeBox();
        box->setMaxBytes(c.maxBytes);
        box->openKeyboard();
        for (const std::string& t : c.typed) dispatcher->dispatchTextInput(t);
        EXPECT_EQ(box->getText(), c.expected) << c.name;
        EXPECT_LE(box->getText().size(), static_cast<size_t>(c.maxBytes)) << c.name;
        box->closeKeyboard();
        box->removeFromParent();
    }

    EditBox* box = makeBox();
    box->setMaxLength(16); // both limits hold
    box->setMaxBytes(16);
    // Sixteen characters but 17 bytes: the length limit is met, so it is the byte limit that
    // removes the last "a".
    box->setText("\xC3\xA9" + fifteen);
    EXPECT_EQ(box->getText(), "\xC3\xA9" + std::string(14, 'a'));
    box->setMaxBytes(3);
    // The literal is split because a hex escape takes in every hex digit that follows, and "a" is
    // one.
    EXPECT_EQ(box->getText(), "\xC3\xA9"
                              "a");
    box->setMaxBytes(1);
    // "é" needs two bytes and does not fit. The cut stops there; skipping ahead to the "a", which
    // would fit, would change the order of the text.
    EXPECT_EQ(box->getText(), "");
}

TEST_F(EditBoxTest, TouchOutsideOrBackEndsEditingWithoutSwallowingAnything) {
    std::string under;
    catchAllBelow(under);
    std::string keys;
    auto* menuKeys = EventListenerKeyboard::create(); // the menu's Back-key listener
    menuKeys->onKeyPressed = [&](KeyCode k) {
        if (k == KeyCode::KEY_BACK) keys += "back ";
    };
    dispatcher->addEventListenerWithFixedPriority(menuKeys, 2);

    EditBox* box = makeBox();
    tap({640, 400});
    // The box keeps touches that land on it: the listener underneath has heard only the outside
    // tap when its log is checked below, and no second "begin" is reported.
    tap({640, 410}); // inside again: still editing
    EXPECT_TRUE(box->isEditing());
    tap({100, 100});
    EXPECT_FALSE(box->isEditing());
    EXPECT_EQ(under, "under "); // the outside touch went on to what was under it
    EXPECT_EQ(delegate.log, "begin end ");

    // Back while editing only closes the box; the next Back reaches the menu.
    delegate.log.clear();
    tap({640, 400});
    // The box takes the key before the menu's listener does; otherwise closing the keyboard would
    // also leave the menu.
    key(KeyCode::KEY_BACK);
    EXPECT_FALSE(box->isEditing());
    EXPECT_EQ(keys, "");
    key(KeyCode::KEY_BACK);
    EXPECT_EQ(keys, "back ");
    EXPECT_EQ(delegate.log, "begin end ");

    // Leaving the scene ends editing as well.
    delegate.log.clear();
    box->openKeyboard();
    box->removeFromParent();
    EXPECT_EQ(delegate.log, "begin end ");
    EXPECT_FALSE(dispatcher->isTextInputActive());
}

TEST_F(EditBoxTest, PlaceholderShowsOnlyWhileEmptyAndNotEditing) {
    EditBox* box = makeBox();
    box->setPlaceHolder("Enter Nickname");
    box->setPlaceholderFontColor(Color3B(160, 160, 160));
    ASSERT_NE(box->getPlaceholderLabel(), nullptr);
    ASSERT_NE(box->getTextLabel(), nullptr);
    EXPECT_TRUE(box->isPlaceholderShown());
    EXPECT_TRUE(box->getPlaceholderLabel()->isVisible());
    EXPECT_EQ(box->getPlaceholderLabel()->getString(), "Enter Nickname");
    EXPECT_EQ(box->getPlaceholderLabel()->getTextColor(), Color4B(160, 160, 160, 255));

    box->openKeyboard();
    // Hidden as soon as editing starts, although the box is still empty.
    EXPECT_FALSE(box->getPlaceholderLabel()->isVisible());
    dispatcher->dispatchTextInput("Bob");
    EXPECT_TRUE(box->getTextLabel()->isVisible());
    EXPECT_EQ(box->getTextLabel()->getString(), "Bob");
    for (int i = 0; i < 3; ++i) key(KeyCode::KEY_BACKSPACE);
    // The log below goes straight from "changed()" to "return()", so this key left no trace.
    key(KeyCode::KEY_BACKSPACE); // nothing left: no change reported
    key(KeyCode::KEY_ENTER);
    EXPECT_EQ(box->getText(), "");
    EXPECT_TRUE(box->getPlaceholderLabel()->isVisible());
    EXPECT_FALSE(box->getTextLabel()->isVisible());
    EXPECT_EQ(delegate.log, "begin changed(Bob) changed(Bo) changed(B) changed() return() end ");

    // A password shows bullets, not the text.
    box->setInputFlag(EditBox::InputFlag::PASSWORD);
    box->setText("pässword");
    // One asterisk per character, not per byte: "ä" takes two bytes, but the eight letters give
    // eight asterisks.
    EXPECT_EQ(box->getTextLabel()->getString(), "********");
}

TEST(Utf8, EditingHelpersKeepCharactersWhole) {
    // Broken input must neither stall nor swallow its neighbours. A byte that belongs to no
    // complete character counts as one and is removed alone, so "a" followed by two of the three
    // bytes of "€" has length 3 and loses just its last byte.
    struct Case {
        std::string in;
        size_t length;
        std::string afterPop;
    };
    const Case cases[] = {
        {"", 0, ""},
        {"abc", 3, "ab"},
        {"a\xC3\xA9", 2, "a"},         // é
        {"\xE2\x82\xAC", 1, ""},       // €
        {"x\xF0\x9F\x98\x80", 2, "x"}, // an emoji
        {"a\x80", 2, "a"},             // a stray continuation byte goes alone
        {"a\xE2\x82", 3, "a\xE2"},     // a cut sequence: one byte at a time
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf8::length(c.in), c.length) << c.in;
        std::string s = c.in;
        // The result tells whether anything was removed, so it is false only for the empty string.
        EXPECT_EQ(utf8::popBack(s), !c.in.empty());
        EXPECT_EQ(s, c.afterPop) << c.in;
    }
    // The count is in characters: two of them here are three bytes.
    EXPECT_EQ(utf8::truncate("h\xC3\xA9llo", 2), "h\xC3\xA9");
}
