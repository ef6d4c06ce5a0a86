#pragma once

#include "engine/input/KeyCode.h"

#include <cstdint>

union SDL_Event;

namespace engine {

// Feeds SDL's desktop events into the director: the left mouse button acts as the one
// finger (screen coordinates, y up), the pointer moving with no button held and the wheel go
// to the mouse listeners, keys become key codes, typed text goes to the text
// listeners, a resized window changes the frame size, and closing the window asks to quit.
class SdlEventPump {
public:
    // Handles every pending event; false once quitting was asked for.
    bool poll();
    void handleEvent(const SDL_Event& event);
    bool isQuitRequested() const { return _quitRequested; }

    // Escape is the Back key; so is Backspace unless a text box is being edited.
    static KeyCode keyCodeFromSdl(int32_t sdlKey, bool textInputActive);

private:
    bool _quitRequested = false;
    bool _mouseDown = false;
};

} // namespace engine
