/*
 * Drives menus with raw touches and reads the outcome from a shared log, where item callbacks
 * write their name and the node below writes "under" for a touch that got past the menu. Item
 * positions are relative to the menu, so its own position decides where an item is hit on the
 * screen.
 */
#include "UiFixture.h"
#include "engine/scene/Sprite.h"
#include "engine/ui/Menu.h"
#include "engine/ui/MenuItem.h"

#include <gtest/gtest.h>

#include <string>

using namespace engine;
using uitest::UiTest;

namespace {

class MenuTest : public UiTest {
protected:
    // The three picture keys are the same for every item; only the name written to the log tells
    // items apart.
    MenuItemImage* item(const std::string& name, Vec2 at) {
        MenuItemImage* i = MenuItemImage::create(picture("mi_n", 100, 50), picture("mi_s", 100, 50),
                                                 picture("mi_d", 100, 50),
                                                 [this, name](Ref*) { log += name + " "; });
        i->setPosition(at);
        return i;
    }
    std::string log;
};

} // namespace

TEST_F(MenuTest, ItemsAreActivatedWhereTheFingerLifts) {
    catchAllBelow(log);
    MenuItemImage* a = item("a", {0, 0});
    MenuItemImage* b = item("b", {200, 0});
    Menu* menu = Menu::create(a, b);
    scene->addChild(menu);
    // The menu's origin is the centre of the 1280 x 720 screen.
    tap({640, 360});
    EXPECT_EQ(log, "a ");

    // Selected while pressed: the selected picture shows.
    log.clear();
    dispatcher->dispatchTouchBegan({640, 360});
    EXPECT_TRUE(a->isSelected());
    EXPECT_TRUE(a->getSelectedImage()->isVisible());
    EXPECT_FALSE(a->getNormalImage()->isVisible());
    dispatcher->dispatchTouchMoved({840, 360}); // slides onto b
    EXPECT_FALSE(a->isSelected());
    EXPECT_TRUE(b->isSelected());
    dispatcher->dispatchTouchEnded({840, 360});
    EXPECT_EQ(log, "b ");

    // Lifted off every item, or cancelled: nothing.
    log.clear();
    // The last point is sent as the lift, not as a move, so it is repeated to have the finger
    // leave the item first.
    drag({{640, 360}, {640, 600}, {640, 600}});
    dispatcher->dispatchTouchBegan({640, 360});
    dispatcher->dispatchTouchCancelled();
    EXPECT_EQ(log, "");
    EXPECT_FALSE(a->isSelected());

    // A disabled item takes nothing and shows its disabled picture; misses go through.
    a->setEnabled(false);
    EXPECT_TRUE(a->getDisabledImage()->isVisible());
    tap({640, 360});
    tap({100, 100});
    EXPECT_EQ(log, "under under ");
}

TEST_F(MenuTest, AMenuAtTheOriginTakesScreenPositionsAndItemsMayRemoveIt) {
    MenuItemImage* back = item("back", {60, 660});
    Menu* menu = Menu::create(back);
    // Left at the screen centre, the menu would put this item at (640 + 60, 360 + 660) = (700,
    // 1020), above the 720 high screen.
    menu->setPosition(Vec2::ZERO);
    scene->addChild(menu);
    back->setCallback([&](Ref*) {
        log += "back ";
        menu->removeFromParent();
    });
    // Drops the references the pool still holds from the create calls. The callback then removes a
    // menu that nothing but the scene is known to keep, while its touch is still being handled.
    AutoreleasePool::shared().drain();
    tap({60, 660});
    EXPECT_EQ(log, "back ");
    EXPECT_EQ(scene->getChildrenCount(), 0u);
    EXPECT_EQ(MenuItemImage::create("missing.png", ""), nullptr);
}
