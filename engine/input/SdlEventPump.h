#pragma once

#include "engine/input/KeyCode.h"

#include <cstdint>
#include <functional>

union SDL_Event;

namespace engine {

// Feeds SDL's desktop events into the director: the left mouse button acts as the one
// finger (screen coordinates, y up), the pointer moving with no button held and the wheel go
// to the mouse listeners, keys become key codes, typed text goes to the text
// listeners, a resized window changes the frame size, and closing the window asks to quit.
// Minimising or hiding the window sends the application to the background (a held touch is
// cancelled first), restoring or showing it brings it back; each change is told once.
class SdlEventPump {
public:
    // Handles every pending event; false once quitting was asked for.
    bool poll();
    void handleEvent(const SDL_Event& event);
    bool isQuitRequested() const { return _quitRequested; }

    // What runs when the window goes to the background and comes back; either may be empty.
    void setLifecycleHandlers(std::function<void()> background, std::function<void()> foreground);
    bool isInBackground() const { return _background; }

    // Escape is the Back key; so is Backspace unless a text box is being edited.
    static KeyCode keyCodeFromSdl(int32_t sdlKey, bool textInputActive);

private:
    void enterBackground();
    void enterForeground();

    bool _quitRequested = false;
    bool _mouseDown = false;
    bool _background = false;
    std::function<void()> _onBackground;
    std::function<void()> _onForeground;
};

} // namespace engine
