/*
 * Drains SDL's event queue and translates it for the director and its event dispatcher. The left
 * mouse button plays the single finger, with `_mouseDown` pairing each began with one end or
 * cancel. Key events become key codes, and typed text travels separately as UTF-8. Window events
 * change the frame size or move the pump between foreground and background, where `_background`
 * folds several SDL events into one handler call.
 */
#include "engine/input/SdlEventPump.h"

#include "engine/director/Director.h"
#include "engine/input/EventDispatcher.h"

#include <SDL.h>

#include <utility>

namespace engine {

namespace {

// Window coordinates (origin top-left, y down) to screen coordinates in design units.
Vec2 windowToScreen(uint32_t windowId, int x, int y) {
    Director* director = Director::getInstance();
    const Size visible = director->getVisibleSize();
    int w = 0, h = 0;
    // An unknown window leaves both sizes at 0, and the director's frame size then takes over as
    // the divisor.
    if (SDL_Window* window = SDL_GetWindowFromID(windowId)) SDL_GetWindowSize(window, &w, &h);
    if (w <= 0 || h <= 0) {
        w = static_cast<int>(director->getFrameSize().width);
        h = static_cast<int>(director->getFrameSize().height);
    }
    // In an 800x600 window with a visible size of 400x300, the point (200, 150) gives x = 200 *
    // 400 / 800 = 100 and y = (600 - 150) * 300 / 600 = 225.
    return {static_cast<float>(x) * visible.width / static_cast<float>(w),
            static_cast<float>(h - y) * visible.height / static_cast<float>(h)};
}

} // namespace

bool SdlEventPump::poll() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) handleEvent(event);
    // A quit does not cut the loop short: events queued behind it are still handled, and only then
    // does the caller get false.
    return !_quitRequested;
}

void SdlEventPump::handleEvent(const SDL_Event& event) {
    EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
    switch (event.type) {
    case SDL_QUIT:
        _quitRequested = true;
        break;
    case SDL_MOUSEBUTTONDOWN:
        if (event.button.button == SDL_BUTTON_LEFT && !_mouseDown) {
            _mouseDown = true;
            dispatcher->dispatchTouchBegan(
                windowToScreen(event.button.windowID, event.button.x, event.button.y));
        }
        break;
    case SDL_MOUSEMOTION: {
        const Vec2 point = windowToScreen(event.motion.windowID, event.motion.x, event.motion.y);
        // A held left button is the finger; otherwise the pointer only hovers.
        if (_mouseDown) {
            dispatcher->dispatchTouchMoved(point);
        } else if (event.motion.which != SDL_TOUCH_MOUSEID) {
            // Motion that SDL makes up from a touch screen is left out, as a finger does not
            // hover.
            dispatcher->dispatchMouseMove(point);
        }
        break;
    }
    case SDL_MOUSEWHEEL: {
        int x = 0, y = 0;
        // The wheel event's own x and y are scroll amounts, so the pointer position has to be
        // asked for separately.
        SDL_GetMouseState(&x, &y);
        float dx = static_cast<float>(event.wheel.x);
        float dy = static_cast<float>(event.wheel.y);
        // A flipped direction means SDL reports the opposite sign; a dy of -1 becomes 1, so
        // listeners get one convention.
        if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
            dx = -dx;
            dy = -dy;
        }
        dispatcher->dispatchMouseScroll(windowToScreen(event.wheel.windowID, x, y), dx, dy);
        break;
    }
    case SDL_MOUSEBUTTONUP:
        // After a cancel `_mouseDown` is already false, so the late release of the button is
        // ignored and no second ending is sent.
        if (event.button.button == SDL_BUTTON_LEFT && _mouseDown) {
            _mouseDown = false;
            dispatcher->dispatchTouchEnded(
                windowToScreen(event.button.windowID, event.button.x, event.button.y));
        }
        break;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_MINIMIZED ||
            event.window.event == SDL_WINDOWEVENT_HIDDEN) {
            enterBackground();
        } else if (event.window.event == SDL_WINDOWEVENT_RESTORED ||
                   event.window.event == SDL_WINDOWEVENT_SHOWN ||
                   event.window.event == SDL_WINDOWEVENT_MAXIMIZED) {
            enterForeground();
        } else if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST && _mouseDown) {
            // The button may be released over another window, so the touch is cancelled now rather
            // than left hanging.
            _mouseDown = false;
            dispatcher->dispatchTouchCancelled();
        } else if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            // The event gives window units, which serve as a fallback. On a high-density display
            // the drawable can be larger, say 1600x1200 pixels for an 800x600 window, and the
            // frame is set from that.
            int w = event.window.data1, h = event.window.data2;
            if (SDL_Window* window = SDL_GetWindowFromID(event.window.windowID))
                SDL_GL_GetDrawableSize(window, &w, &h);
            Director::getInstance()->setFrameSize(static_cast<float>(w), static_cast<float>(h));
        }
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        // Held keys repeat; the game wants one press per press.
        if (event.type == SDL_KEYDOWN && event.key.repeat) break;
        // Backspace needs the current editing state, so it is read for each key event. Unmapped
        // keys are dropped, though the text they type still arrives as SDL_TEXTINPUT.
        KeyCode key = keyCodeFromSdl(event.key.keysym.sym, dispatcher->isTextInputActive());
        if (key != KeyCode::KEY_NONE) dispatcher->dispatchKey(key, event.type == SDL_KEYDOWN);
        break;
    }
    case SDL_TEXTINPUT:
        dispatcher->dispatchTextInput(event.text.text);
        break;
    default:
        break;
    }
}

void SdlEventPump::setLifecycleHandlers(std::function<void()> background,
                                        std::function<void()> foreground) {
    // Either handler may be empty, as both are tested before the call. A later call replaces the
    // pair.
    _onBackground = std::move(background);
    _onForeground = std::move(foreground);
}

void SdlEventPump::enterBackground() {
    if (_background) return; // minimising also hides: one change, told once
    _background = true;
    // The touch is cancelled before the handler runs, so listeners are done with it by the time
    // the background work starts.
    if (_mouseDown) {
        _mouseDown = false;
        Director::getInstance()->getEventDispatcher()->dispatchTouchCancelled();
    }
    if (_onBackground) _onBackground();
}

void SdlEventPump::enterForeground() {
    // SDL also sends shown and maximized events to a window that was never in the background;
    // those must not trigger the handler.
    if (!_background) return;
    _background = false;
    if (_onForeground) _onForeground();
}

// Letters, digits and F1 to F12 are mapped by their distance from the first of the run, so those
// KeyCode runs must stay consecutive: SDLK_c is 2 past SDLK_a and gives KEY_A + 2. The remaining
// keys need a case each.
KeyCode SdlEventPump::keyCodeFromSdl(int32_t sdlKey, bool textInputActive) {
    if (sdlKey >= SDLK_a && sdlKey <= SDLK_z)
        return static_cast<KeyCode>(static_cast<int>(KeyCode::KEY_A) + (sdlKey - SDLK_a));
    if (sdlKey >= SDLK_0 && sdlKey <= SDLK_9)
        return static_cast<KeyCode>(static_cast<int>(KeyCode::KEY_0) + (sdlKey - SDLK_0));
    if (sdlKey >= SDLK_F1 && sdlKey <= SDLK_F12)
        return static_cast<KeyCode>(static_cast<int>(KeyCode::KEY_F1) + (sdlKey - SDLK_F1));
    switch (sdlKey) {
    case SDLK_ESCAPE:
        return KeyCode::KEY_BACK;
    case SDLK_BACKSPACE:
        // While a box is edited Backspace must delete text; otherwise it acts as Back, like
        // Escape.
        return textInputActive ? KeyCode::KEY_BACKSPACE : KeyCode::KEY_BACK;
    case SDLK_AC_BACK:
        return KeyCode::KEY_BACK;
    case SDLK_TAB:
        return KeyCode::KEY_TAB;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return KeyCode::KEY_ENTER;
    case SDLK_SPACE:
        return KeyCode::KEY_SPACE;
    case SDLK_LSHIFT:
        return KeyCode::KEY_LEFT_SHIFT;
    case SDLK_RSHIFT:
        return KeyCode::KEY_RIGHT_SHIFT;
    case SDLK_LCTRL:
        return KeyCode::KEY_LEFT_CTRL;
    case SDLK_RCTRL:
        return KeyCode::KEY_RIGHT_CTRL;
    case SDLK_LALT:
        return KeyCode::KEY_LEFT_ALT;
    case SDLK_RALT:
        return KeyCode::KEY_RIGHT_ALT;
    case SDLK_LEFT:
        return KeyCode::KEY_LEFT_ARROW;
    case SDLK_RIGHT:
        return KeyCode::KEY_RIGHT_ARROW;
    case SDLK_UP:
        return KeyCode::KEY_UP_ARROW;
    case SDLK_DOWN:
        return KeyCode::KEY_DOWN_ARROW;
    case SDLK_DELETE:
        return KeyCode::KEY_DELETE;
    case SDLK_HOME:
        return KeyCode::KEY_HOME;
    case SDLK_END:
        return KeyCode::KEY_END;
    default:
        // Tells handleEvent to dispatch nothing.
        return KeyCode::KEY_NONE;
    }
}

} // namespace engine
