#include "UiFixture.h"
#include "engine/ui/Button.h"
#include "engine/ui/ScrollView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace engine;
using uitest::UiTest;

namespace {

// A horizontal shelf 1000 x 200 at the origin holding `count` 500-wide items with 16-unit
// side margins, like a shop's row of cards.
class ScrollViewTest : public UiTest {
protected:
    ScrollView* shelf(int count) {
        ScrollView* view = ScrollView::create();
        view->setDirection(ScrollView::Direction::HORIZONTAL);
        view->setLayoutType(Layout::Type::HORIZONTAL);
        view->setContentSize(Size(1000, 200));
        scene->addChild(view);
        fill(view, count);
        return view;
    }
    void fill(ScrollView* view, int count) {
        auto* p = LinearLayoutParameter::create();
        p->setMargin({16, 0, 16, 0});
        for (int i = 0; i < count; ++i) {
            Button* item = Button::create(picture("item", 500, 150));
            item->setLayoutParameter(p);
            item->addClickEventListener(
                [this, i](Ref*) { log += "click" + std::to_string(i) + " "; });
            view->addChild(item);
        }
        view->setInnerContainerSize(Size(count * 532.0f, 200));
    }
    std::string log;
};

} // namespace

TEST_F(ScrollViewTest, PercentagesReadAndJump) {
    ScrollView* view = shelf(4); // 2128 wide: 1128 of travel
    EXPECT_EQ(view->getItems().size(), 4u);
    EXPECT_EQ(view->getInnerContainer()->getChildrenCount(), 4u);
    EXPECT_FLOAT_EQ(view->getScrolledPercentHorizontal(), 0.0f);

    struct Case {
        float jump, expectedPercent, expectedX;
    };
    const Case cases[] = {{50, 50, -564}, {100, 100, -1128}, {250, 100, -1128},
                          {-5, 0, 0},     {NAN, 0, 0},       {25, 25, -282}};
    for (const Case& c : cases) {
        view->jumpToPercentHorizontal(c.jump);
        EXPECT_NEAR(view->getScrolledPercentHorizontal(), c.expectedPercent, 1e-3f) << c.jump;
        EXPECT_NEAR(view->getInnerContainerPosition().x, c.expectedX, 1e-2f) << c.jump;
    }
    // The items laid out in the container: the second one starts after 532.
    EXPECT_NEAR(view->getItems()[1]->getBoundingBox().getMinX(), 532 + 16, 1e-3f);

    // Nothing to scroll: 0, never a division by zero.
    view->removeAllChildren();
    EXPECT_EQ(view->getItems().size(), 0u);
    view->setInnerContainerSize(Size(0, 0));
    EXPECT_EQ(view->getInnerContainerSize(), Size(1000, 200)); // never smaller than the view
    view->jumpToPercentHorizontal(70);
    EXPECT_FLOAT_EQ(view->getScrolledPercentHorizontal(), 0.0f);
}

TEST_F(ScrollViewTest, RebuildingTheItemsKeepsTheRememberedPercentage) {
    ScrollView* view = shelf(5);
    view->jumpToPercentHorizontal(40);
    const float remembered = view->getScrolledPercentHorizontal();
    view->removeAllChildren();
    view->jumpToLeft();
    fill(view, 5);
    view->jumpToPercentHorizontal(remembered);
    EXPECT_NEAR(view->getScrolledPercentHorizontal(), 40.0f, 1e-3f);
}

TEST_F(ScrollViewTest, DraggingMovesTheContainerWithinItsBoundsAndStealsTheTap) {
    ScrollView* view = shelf(4);
    std::string events;
    view->addEventListener([&](Ref*, ScrollView::EventType type) {
        if (type == ScrollView::EventType::SCROLLING_BEGAN) events += "began ";
        if (type == ScrollView::EventType::SCROLLING_ENDED) events += "ended ";
        if (type == ScrollView::EventType::SCROLL_TO_RIGHT) events += "right ";
        if (type == ScrollView::EventType::SCROLL_TO_LEFT) events += "left ";
    });

    // A drag that starts on an item: the item is cancelled and the shelf follows the finger
    // (the first 10 units only decide that it is a drag).
    drag({{300, 100}, {295, 100}, {280, 100}, {180, 100}, {180, 100}});
    EXPECT_EQ(log, "");
    EXPECT_NEAR(view->getInnerContainerPosition().x, -115.0f, 1e-3f);
    EXPECT_EQ(events, "began ended ");

    // Far past the end: held at the right bound; back past the start: held at the left.
    events.clear();
    drag({{900, 100}, {880, 100}, {-3000, 100}, {-3000, 100}});
    EXPECT_NEAR(view->getScrolledPercentHorizontal(), 100.0f, 1e-3f);
    drag({{100, 100}, {120, 100}, {5000, 100}, {5000, 100}});
    EXPECT_NEAR(view->getInnerContainerPosition().x, 0.0f, 1e-3f);
    EXPECT_EQ(events, "began right ended began left ended ");

    // Vertical wiggles on a horizontal shelf, and small slips, are still taps.
    drag({{300, 100}, {300, 160}, {305, 60}, {305, 60}});
    EXPECT_EQ(log, "click0 ");
    EXPECT_NEAR(view->getInnerContainerPosition().x, 0.0f, 1e-3f);

    // A drag that starts between items moves the shelf too.
    drag({{540, 190}, {560, 190}, {400, 190}, {400, 190}});
    EXPECT_NEAR(view->getInnerContainerPosition().x, -160.0f, 1e-3f);
}

TEST_F(ScrollViewTest, TimedScrollArrivesAndJumpsStopIt) {
    ScrollView* view = shelf(4);
    bool arrived = false;
    view->addEventListener([&](Ref*, ScrollView::EventType type) {
        if (type == ScrollView::EventType::AUTOSCROLL_ENDED) arrived = true;
    });
    view->scrollToPercentHorizontal(100, 0.5f, true);
    director->step(0.0f); // a new schedule starts ticking next frame
    director->step(0.25f);
    const float halfway = view->getScrolledPercentHorizontal();
    EXPECT_GT(halfway, 50.0f); // attenuated: most of the way in the first half
    EXPECT_LT(halfway, 100.0f);
    director->step(0.3f);
    EXPECT_TRUE(arrived);
    EXPECT_NEAR(view->getScrolledPercentHorizontal(), 100.0f, 1e-3f);

    view->scrollToPercentHorizontal(0, 1.0f, false);
    director->step(0.0f);
    director->step(0.25f);
    EXPECT_NEAR(view->getScrolledPercentHorizontal(), 75.0f, 1e-2f);
    view->jumpToPercentHorizontal(50);
    director->step(0.5f);
    EXPECT_FALSE(view->isAutoScrolling());
    EXPECT_NEAR(view->getScrolledPercentHorizontal(), 50.0f, 1e-3f);
}
