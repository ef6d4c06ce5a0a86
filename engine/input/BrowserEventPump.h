#pragma once

#include "engine/input/KeyCode.h"

#include <functional>
#include <string>

namespace engine {

class BrowserCanvasRenderer;

// Feeds the page's events into the director, as the desktop's event pump does with SDL's: the
// first finger on the canvas (or the left mouse button, exactly like a finger) is the one
// touch, in screen coordinates with y up; keys become key codes (Escape is the Back key, and so
// is Backspace unless a text box is being edited); typed text comes from the page's hidden text
// field; a resized window or a changed device-pixel ratio resizes the canvas and the frame; a
// hidden page calls onHidden, a shown one onShown.
class BrowserEventPump {
public:
    struct Hooks {
        std::function<void()> onHidden;
        std::function<void()> onShown;
    };

    BrowserEventPump(BrowserCanvasRenderer& renderer, std::string canvasSelector, Hooks hooks);
    ~BrowserEventPump();
    BrowserEventPump(const BrowserEventPump&) = delete;
    BrowserEventPump& operator=(const BrowserEventPump&) = delete;

    // Resizes the canvas and the director's frame to the page (also called on every resize).
    void fitToPage();

    // A DOM KeyboardEvent.code ("KeyA", "Escape", "ShiftLeft", ...) as our key code.
    static KeyCode keyCodeFromDom(const std::string& code, bool textInputActive);

    // ---- what the event callbacks do, in CSS pixels of the canvas (y down) ----
    void touchBegan(long finger, double x, double y);
    void touchMoved(long finger, double x, double y);
    void touchEnded(long finger, double x, double y, bool cancelled);
    // The one touch is cancelled (focus lost, page hidden).
    void cancelTouch();
    void visibilityChanged(bool hidden);

private:
    static constexpr long MOUSE = -1;
    static constexpr long NONE = -2;

    BrowserCanvasRenderer& _renderer;
    std::string _selector;
    Hooks _hooks;
    long _finger = NONE; // the finger (or MOUSE) that is the one touch
    bool _hidden = false;
};

} // namespace engine
