/*
 * Checks how rich text splits its elements into lines of nodes and where those nodes end up. A
 * test pushes elements and then asks for line counts, nodes and sizes, with no explicit layout
 * call in between. Most checks compare measured sizes with each other instead of fixed numbers, so
 * they don't depend on the exact metrics of the font. Nodes are fetched again after elements
 * change, because the lines may have been rebuilt.
 */
#include "UiFixture.h"
#include "engine/scene/Label.h"
#include "engine/ui/RichText.h"

#include <gtest/gtest.h>

#include <string>

using namespace engine;
using uitest::UiTest;

namespace {

constexpr const char* RICH_TEXT_FONT = "DejaVuSans.ttf";

class RichTextTest : public UiTest {
protected:
    // Joins the strings of the labels in a line from first to last. Pictures fail the cast and add
    // nothing.
    std::string lineText(RichText* rt, size_t line) {
        std::string out;
        for (Node* n : rt->getLineNodes(line))
            if (auto* label = dynamic_cast<Label*>(n)) out += label->getString();
        return out;
    }
    // Adds up the scaled widths, because a picture given its own width keeps its content size and
    // is squeezed by its scale.
    float lineWidth(RichText* rt, size_t line) {
        float w = 0;
        for (Node* n : rt->getLineNodes(line)) w += n->getContentSize().width * n->getScaleX();
        return w;
    }
};

} // namespace

TEST_F(RichTextTest, OneLineUnlessBrokenAndSizedToItsText) {
    RichText* rt = RichText::create();
    rt->pushBackElement(
        RichElementText::create(1, Color3B::WHITE, 255, "Skin ", RICH_TEXT_FONT, 32));
    // The opacity of 128 is expected back as the alpha of the label's text colour.
    rt->pushBackElement(RichElementText::create(2, Color3B::RED, 128, "name", RICH_TEXT_FONT, 20));
    ASSERT_EQ(rt->getLineCount(), 1u);
    EXPECT_EQ(lineText(rt, 0), "Skin name");
    const std::vector<Node*> pieces = rt->getLineNodes(0);
    ASSERT_EQ(pieces.size(), 2u);
    // The line is as tall as its tallest piece and the pieces stand on its bottom.
    EXPECT_FLOAT_EQ(rt->getContentSize().height, pieces[0]->getContentSize().height);
    EXPECT_FLOAT_EQ(pieces[0]->getPositionY(), pieces[1]->getPositionY());
    // The second piece starts exactly where the first ends, with no gap between elements.
    EXPECT_FLOAT_EQ(pieces[1]->getPositionX(), pieces[0]->getContentSize().width);
    EXPECT_NEAR(rt->getContentSize().width, lineWidth(rt, 0), 1e-3f);
    EXPECT_EQ(static_cast<Label*>(pieces[1])->getTextColor(), Color4B(255, 0, 0, 128));

    // Hard breaks: "\n" inside a text and a new-line element.
    rt->pushBackElement(
        RichElementText::create(3, Color3B::WHITE, 255, "one\ntwo", RICH_TEXT_FONT, 20));
    rt->pushBackElement(RichElementNewLine::create(4, Color3B::WHITE, 255));
    rt->pushBackElement(
        RichElementText::create(5, Color3B::WHITE, 255, "three", RICH_TEXT_FONT, 20));
    // Two breaks make three lines. "one" stays on the first line because an element's text goes on
    // where the previous element stopped; only the "\n" and the new-line element start a new one.
    ASSERT_EQ(rt->getLineCount(), 3u);
    EXPECT_EQ(lineText(rt, 0), "Skin nameone");
    EXPECT_EQ(lineText(rt, 1), "two");
    EXPECT_EQ(lineText(rt, 2), "three");
    // Lines run downwards from the top.
    EXPECT_GT(rt->getLineNodes(0)[0]->getPositionY(), rt->getLineNodes(1)[0]->getPositionY());
    EXPECT_GT(rt->getLineNodes(1)[0]->getPositionY(), rt->getLineNodes(2)[0]->getPositionY());
    // The last line stands on the bottom edge, so its y is 0 and earlier lines have larger ones.
    EXPECT_FLOAT_EQ(rt->getLineNodes(2)[0]->getPositionY(), 0.0f);
}

TEST_F(RichTextTest, WrapsBetweenWordsAtTheWrapWidth) {
    const std::string words = "the quick brown fox jumps over the lazy dog again and again";
    RichText* rt = RichText::create();
    // With this off, the width set next is the limit to wrap at, while the height of 0 is replaced
    // by the height of the finished lines.
    rt->ignoreContentAdaptWithSize(false);
    rt->setContentSize(Size(200, 0));
    rt->setVerticalSpace(8);
    rt->pushBackElement(RichElementText::create(0, Color3B::WHITE, 255, words, RICH_TEXT_FONT, 24));

    ASSERT_GT(rt->getLineCount(), 2u);
    std::string joined;
    for (size_t i = 0; i < rt->getLineCount(); ++i) {
        EXPECT_LE(lineWidth(rt, i), 200.0f) << "line " << i;
        const std::string text = lineText(rt, i);
        EXPECT_FALSE(text.empty());
        EXPECT_NE(text.front(), ' ') << "line " << i;
        EXPECT_NE(text.back(), ' ') << "line " << i;
        // The space at each break belongs to neither line, so one space is put back per break. A
        // lost, doubled or split word would make the result differ from the input.
        joined += (i ? " " : "") + text;
    }
    EXPECT_EQ(joined, words); // every word once, in order, none split
    EXPECT_FLOAT_EQ(rt->getContentSize().width, 200.0f);
    // The height is every line plus the spacing between them.
    const float lineHeight = rt->getLineNodes(0)[0]->getContentSize().height;
    // Spacing goes between lines only: three lines of height h give 3h + 2 * 8. One line's height
    // serves for all, since the whole text uses one font and size.
    EXPECT_NEAR(rt->getContentSize().height,
                rt->getLineCount() * lineHeight + (rt->getLineCount() - 1) * 8.0f, 1e-3f);

    // A word wider than the line breaks between its letters.
    RichText* narrow = RichText::create();
    narrow->ignoreContentAdaptWithSize(false);
    narrow->setContentSize(Size(60, 0));
    narrow->pushBackElement(
        RichElementText::create(0, Color3B::WHITE, 255, "abcdefghijkl", RICH_TEXT_FONT, 24));
    ASSERT_GT(narrow->getLineCount(), 1u);
    std::string all;
    for (size_t i = 0; i < narrow->getLineCount(); ++i) {
        EXPECT_LE(lineWidth(narrow, i), 60.0f);
        // Joined without spaces this time, because breaks inside a word drop nothing.
        all += lineText(narrow, i);
    }
    EXPECT_EQ(all, "abcdefghijkl");
}

TEST_F(RichTextTest, PicturesSitInTheLineAndLinesAlign) {
    RichText* rt = RichText::create();
    rt->ignoreContentAdaptWithSize(false);
    rt->setContentSize(Size(300, 0));
    rt->setHorizontalAlignment(TextHAlignment::CENTER);
    auto* icon = RichElementImage::create(0, Color3B::WHITE, 255, picture("coin", 40, 40));
    // Sets the width alone: 20 / 40 gives a horizontal scale of 0.5, and the height stays at its
    // natural 40.
    icon->setWidth(20);
    rt->pushBackElement(icon);
    rt->pushBackElement(RichElementText::create(1, Color3B::WHITE, 255, " x3", RICH_TEXT_FONT, 20));
    ASSERT_EQ(rt->getLineCount(), 1u);
    const std::vector<Node*> pieces = rt->getLineNodes(0);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_FLOAT_EQ(pieces[0]->getScaleX(), 0.5f);
    EXPECT_FLOAT_EQ(pieces[0]->getScaleY(), 1.0f);
    EXPECT_FLOAT_EQ(rt->getContentSize().height, 40.0f); // the picture is the tallest
    const float width = lineWidth(rt, 0);
    EXPECT_NEAR(pieces[0]->getPositionX(), (300 - width) / 2, 1e-3f);

    // Unknown pictures and fonts show nothing and break nothing.
    rt->pushBackElement(RichElementImage::create(2, Color3B::WHITE, 255, "missing.png"));
    rt->pushBackElement(RichElementText::create(3, Color3B::WHITE, 255, "?", "missing.ttf", 20));
    EXPECT_EQ(rt->getLineNodes(0).size(), 2u);
    // A plain 0 is also a null pointer constant in C++; the typed zero makes plain that an index
    // is meant. The picture goes and the text piece remains.
    rt->removeElement(size_t{0});
    EXPECT_EQ(rt->getLineNodes(0).size(), 1u);
}
