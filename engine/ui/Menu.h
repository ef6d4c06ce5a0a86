#pragma once

#include "engine/scene/Layer.h"

#include <vector>

namespace engine {

class EventListenerTouchOneByOne;
class MenuItem;
class Touch;

// A full-screen layer of menu items that takes the touches landing on them. Its origin sits
// at the centre of the screen, so items at (0, 0) are centred; a menu placed at (0, 0) takes
// item positions in screen coordinates.
//
// A touch that begins on an enabled, visible item selects it (and is swallowed); sliding
// moves the selection to whichever item is under the finger; lifting activates the selected
// item; a cancelled touch only unselects it. Touches that miss every item go on to the
// listeners below.
class Menu : public Layer {
public:
    static Menu* create();
    static Menu* createWithArray(const std::vector<MenuItem*>& items);
    template <typename... Items> static Menu* create(MenuItem* first, Items*... rest) {
        return createWithArray(std::vector<MenuItem*>{first, rest...});
    }

    Menu();
    ~Menu() override;
    bool init() override;
    bool initWithArray(const std::vector<MenuItem*>& items);

    void setEnabled(bool enabled) { _enabled = enabled; }
    bool isEnabled() const { return _enabled; }

    // Stack the items in a column (or a row) centred on the origin, `padding` apart.
    void alignItemsVertically(float padding = 5.0f);
    void alignItemsHorizontally(float padding = 5.0f);

    // The item under a touch (topmost first), or null.
    MenuItem* getItemForTouch(const Touch* touch) const;
    MenuItem* getSelectedItem() const { return _selected; }

    void onEnter() override;
    void onExit() override;

private:
    bool onTouchBegan(Touch* touch);
    void onTouchMoved(Touch* touch);
    void onTouchEnded(Touch* touch);
    void onTouchCancelled(Touch* touch);

    EventListenerTouchOneByOne* _listener = nullptr; // one reference
    void setSelected(MenuItem* item);

    MenuItem* _selected = nullptr; // one reference while tracked
    bool _tracking = false;
    bool _enabled = true;
};

} // namespace engine
