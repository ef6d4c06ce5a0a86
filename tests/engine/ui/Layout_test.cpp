/*
 * Checks where a linear layout puts its children and which touches a clipping one lets through to
 * them. Each test builds its widgets in code, then reads positions back or taps the screen. No
 * test asks for a layout pass: adding a child or changing a size, a parameter or the layout type
 * has to be enough for the next read to be right. Expected values are mostly written as sums, so a
 * term can be matched to a margin, a size or an anchor offset.
 */
#include "UiFixture.h"
#include "engine/ui/Layout.h"

#include <gtest/gtest.h>

using namespace engine;
using uitest::UiTest;
using Gravity = LinearLayoutParameter::LinearGravity;

namespace {

class LayoutTest : public UiTest {
protected:
    // Margins are given as left, top, right, bottom. The parameter is set before the widget joins
    // the layout, so its first placement can already use it.
    Widget* child(Layout* layout, Size size, Gravity gravity, Margin margin,
                  Vec2 anchor = Vec2::ANCHOR_MIDDLE) {
        Widget* w = Widget::create();
        w->setContentSize(size);
        w->setAnchorPoint(anchor);
        auto* p = LinearLayoutParameter::create();
        p->setGravity(gravity);
        p->setMargin(margin);
        w->setLayoutParameter(p);
        layout->addChild(w);
        return w;
    }
};

// Compares both coordinates within 0.001 to allow for float rounding; `what` tells which child was
// misplaced.
void expectAt(const Node* node, Vec2 expected, const char* what) {
    EXPECT_NEAR(node->getPositionX(), expected.x, 1e-3f) << what;
    EXPECT_NEAR(node->getPositionY(), expected.y, 1e-3f) << what;
}

} // namespace

TEST_F(LayoutTest, HorizontalLayoutLinesUpChildrenWithMarginsAndVerticalGravity) {
    Layout* row = Layout::create();
    row->setLayoutType(Layout::Type::HORIZONTAL);
    row->setContentSize(Size(1000, 100));
    // Anchors in the middle: positions are centres.
    Widget* top = child(row, {50, 20}, Gravity::TOP, {10, 5, 20, 0});
    Widget* none = child(row, {40, 30}, Gravity::LEFT, {0, 0, 0, 0}); // LEFT means nothing here
    // The row is used up to 10 + 50 + 20 + 40 = 120 here, and this child's left margin of 5 comes
    // on top.
    Widget* bottom = child(row, {60, 10}, Gravity::BOTTOM, {5, 0, 0, 7});
    // Starts at 120 + 5 + 60 = 185. A top margin of 10 against a bottom margin of 0 lowers the
    // centre by (10 - 0) / 2 = 5.
    Widget* centre = child(row, {20, 40}, Gravity::CENTER_VERTICAL, {0, 10, 0, 0});
    // With this anchor the position is the corner itself, so no half size is added: x = 185 + 20 =
    // 205, y = 100 - 30 = 70.
    Widget* cornered = child(row, {30, 30}, Gravity::NONE, {0, 0, 0, 0}, Vec2::ANCHOR_BOTTOM_LEFT);

    expectAt(top, {10 + 25, 100 - 10 - 5}, "top: left margin, top margin");
    expectAt(none, {10 + 50 + 20 + 20, 100 - 15}, "after the right margin, against the top");
    expectAt(bottom, {120 + 5 + 30, 5 + 7}, "bottom gravity keeps the bottom margin");
    expectAt(centre, {185 + 10, 50 - 5}, "centred, shifted by half the margin difference");
    expectAt(cornered, {205, 70}, "a lower-left anchor");
}

TEST_F(LayoutTest, VerticalLayoutStacksFromTheTopWithHorizontalGravity) {
    Layout* column = Layout::create();
    column->setLayoutType(Layout::Type::VERTICAL);
    column->setContentSize(Size(200, 500));
    Widget* left = child(column, {50, 20}, Gravity::LEFT, {4, 10, 0, 6});
    // The child above uses 10 + 20 + 6 of the height, so this one's top edge is at 500 - 36 = 464.
    Widget* right = child(column, {40, 30}, Gravity::RIGHT, {0, 0, 8, 0});
    Widget* centre = child(column, {60, 10}, Gravity::CENTER_HORIZONTAL, {10, 2, 0, 0});

    expectAt(left, {4 + 25, 500 - 10 - 10}, "left");
    expectAt(right, {200 - 8 - 20, 464 - 15}, "right, below the bottom margin");
    expectAt(centre, {100 + 5, 434 - 2 - 5}, "centred, shifted by half the margin difference");
}

TEST_F(LayoutTest, OrderFollowsLocalZOrderAndScaledSizes) {
    Layout* row = Layout::create();
    row->setLayoutType(Layout::Type::HORIZONTAL);
    row->setContentSize(Size(1000, 100));
    Widget* a = Widget::create();
    a->setContentSize(Size(100, 10));
    a->setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
    Widget* b = Widget::create();
    b->setContentSize(Size(100, 10));
    b->setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
    // The row must count the scaled width, 100 * 0.5 = 50. Counting the content size would put `a`
    // at 100.
    b->setScale(0.5f);
    row->addChild(a, 2);
    row->addChild(b, 1); // drawn first, so laid out first
    EXPECT_FLOAT_EQ(b->getPositionX(), 0.0f);
    EXPECT_FLOAT_EQ(a->getPositionX(), 50.0f);
}

TEST_F(LayoutTest, ChangesLayOutAgainAndParametersMayBeShared) {
    Layout* row = Layout::create();
    row->setLayoutType(Layout::Type::HORIZONTAL);
    row->setContentSize(Size(1000, 100));
    auto* shared = LinearLayoutParameter::create();
    // Each item takes 16 + 50 + 16 = 82 of the row, so the third starts at 2 * 82 + 16 = 180.
    shared->setMargin({16, 40, 16, 32});
    Widget* items[3];
    for (Widget*& item : items) {
        item = Widget::create();
        item->setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
        item->setContentSize(Size(50, 20));
        item->setLayoutParameter(shared);
        row->addChild(item);
    }
    EXPECT_FLOAT_EQ(items[2]->getPositionX(), 16 + 82 + 82);
    EXPECT_FLOAT_EQ(items[2]->getPositionY(), 100 - 20 - 40);

    items[0]->setContentSize(Size(150, 20)); // the ones after it move along
    EXPECT_FLOAT_EQ(items[2]->getPositionX(), 16 + 182 + 82);

    row->removeChild(items[0]);
    EXPECT_FLOAT_EQ(items[1]->getPositionX(), 16.0f);

    // Only this item loses its margins. The other one still holds the shared parameter and keeps
    // its left margin of 16 after the 50 units before it.
    items[1]->setLayoutParameter(nullptr);
    EXPECT_FLOAT_EQ(items[1]->getPositionX(), 0.0f);
    EXPECT_FLOAT_EQ(items[2]->getPositionX(), 50 + 16);

    row->setContentSize(Size(1000, 300)); // top-aligned children follow the top edge
    EXPECT_FLOAT_EQ(items[2]->getPositionY(), 300 - 20 - 40);

    // ABSOLUTE leaves children where they are put.
    row->setLayoutType(Layout::Type::ABSOLUTE);
    items[2]->setPosition(5, 5);
    row->setContentSize(Size(10, 10));
    EXPECT_EQ(items[2]->getPosition(), Vec2(5, 5));
}

TEST_F(LayoutTest, ClippingLayoutKeepsTouchesOffChildrenOutsideIt) {
    std::string log;
    catchAllBelow(log);
    Layout* window = Layout::create();
    window->setContentSize(Size(100, 100));
    window->setClippingEnabled(true);
    scene->addChild(window);
    Widget* big = Widget::create();
    big->setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
    big->setContentSize(Size(300, 100));
    big->setTouchEnabled(true);
    big->addClickEventListener([&](Ref*) { log += "click "; });
    window->addChild(big);

    tap({50, 50});
    tap({250, 50}); // on the child, outside the clipping layout
    EXPECT_EQ(log, "click under ");
}
