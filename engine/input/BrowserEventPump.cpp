/*
 * Turns DOM events on the canvas, document and window into calls on the engine's event dispatcher,
 * director and lifecycle hooks. Free callback functions get the pump back from the userData
 * pointer and forward to its public methods, which hold the state. Touch and mouse share one path:
 * `_finger` names the pointer that owns the single touch, and the others are dropped until it ends
 * or is cancelled. Positions stay in canvas CSS pixels until the moment of dispatch. The callbacks
 * hold the pump's raw address from constructor to destructor.
 */
#include "engine/input/BrowserEventPump.h"

#include "engine/director/Director.h"
#include "engine/input/EventDispatcher.h"
#include "engine/render/BrowserCanvasRenderer.h"

#include <emscripten/html5.h>

#include <cstdlib>

namespace engine {

namespace {

// Canvas CSS pixels (origin top-left, y down) to screen coordinates in design units.
Vec2 canvasToScreen(const BrowserCanvasRenderer& renderer, double x, double y) {
    // The scale comes from the CSS size, not the pixel size, because event positions are in CSS
    // pixels. With an 800x400 canvas and a visible size of 1600x800, the point (200, 100) gives x
    // = 200 * 1600 / 800 = 400 and y = (400 - 100) * 800 / 400 = 600.
    const Size visible = Director::getInstance()->getVisibleSize();
    const double w = renderer.cssWidth(), h = renderer.cssHeight();
    return {static_cast<float>(x * visible.width / w),
            static_cast<float>((h - y) * visible.height / h)};
}

BrowserEventPump* self(void* userData) {
    return static_cast<BrowserEventPump*>(userData);
}

EM_BOOL onTouch(int type, const EmscriptenTouchEvent* event, void* userData) {
    BrowserEventPump* pump = self(userData);
    for (int i = 0; i < event->numTouches; ++i) {
        const EmscriptenTouchPoint& t = event->touches[i];
        // The event lists other fingers that are still down as well; only those that changed
        // belong to this event type. Without the test, lifting one finger would also end the touch
        // of another.
        if (!t.isChanged) continue;
        const double x = static_cast<double>(t.targetX), y = static_cast<double>(t.targetY);
        switch (type) {
        case EMSCRIPTEN_EVENT_TOUCHSTART:
            pump->touchBegan(t.identifier, x, y);
            break;
        case EMSCRIPTEN_EVENT_TOUCHMOVE:
            pump->touchMoved(t.identifier, x, y);
            break;
        case EMSCRIPTEN_EVENT_TOUCHEND:
            pump->touchEnded(t.identifier, x, y, false);
            break;
        // Touch cancel is the one remaining type registered for this callback. It ends the touch
        // with the cancelled flag set, so listeners do not take it for a normal release.
        default:
            pump->touchEnded(t.identifier, x, y, true);
            break;
        }
    }
    // Handled here: no scrolling, no pinch zoom, no mouse events made up from the touch.
    return EM_TRUE;
}

EM_BOOL onMouse(int type, const EmscriptenMouseEvent* event, void* userData) {
    BrowserEventPump* pump = self(userData);
    const double x = static_cast<double>(event->targetX), y = static_cast<double>(event->targetY);
    switch (type) {
    case EMSCRIPTEN_EVENT_MOUSEDOWN:
        // The mouse uses -1, the value of MOUSE, as its finger id. Other buttons neither start nor
        // end a touch.
        if (event->button == 0) pump->touchBegan(-1, x, y);
        break;
    case EMSCRIPTEN_EVENT_MOUSEMOVE:
        // Sent whether or not a button is held: with no touch down `_finger` is NONE (-2), which
        // differs from -1, so touchMoved drops a mere hover.
        pump->touchMoved(-1, x, y);
        break;
    case EMSCRIPTEN_EVENT_MOUSEUP:
        if (event->button == 0) pump->touchEnded(-1, x, y, false);
        break;
    default:
        break;
    }
    return EM_FALSE;
}

EM_BOOL onKey(int type, const EmscriptenKeyboardEvent* event, void* userData) {
    EventDispatcher* d = eventDispatcher();
    // Read before the key is dispatched, since a handler may open or close a text box. The key
    // code and the return value then rest on the same state.
    const bool editing = d->isTextInputActive();
    const KeyCode key = BrowserEventPump::keyCodeFromDom(event->code, editing);
    // Keys the game has no code for keep their normal effect in the browser.
    if (key == KeyCode::KEY_NONE) return EM_FALSE;
    // Held keys repeat; the game wants one press per press.
    if (!(type == EMSCRIPTEN_EVENT_KEYDOWN && event->repeat))
        d->dispatchKey(key, type == EMSCRIPTEN_EVENT_KEYDOWN);
    // While a box is edited the text field must see the keys; otherwise the page must not
    // scroll on Space or the arrows, nor go back on Backspace.
    return editing ? EM_FALSE : EM_TRUE;
}

EM_BOOL onBlur(int, const EmscriptenFocusEvent*, void* userData) {
    // A release that happens while the window lacks focus may never reach the canvas, which would
    // leave `_finger` taken and block later touches.
    self(userData)->cancelTouch();
    return EM_FALSE;
}

EM_BOOL onResize(int, const EmscriptenUiEvent*, void* userData) {
    self(userData)->fitToPage();
    return EM_FALSE;
}

EM_BOOL onOrientation(int, const EmscriptenOrientationChangeEvent*, void* userData) {
    self(userData)->fitToPage();
    return EM_FALSE;
}

EM_BOOL onVisibility(int, const EmscriptenVisibilityChangeEvent* event, void* userData) {
    self(userData)->visibilityChanged(event->hidden != 0);
    return EM_FALSE;
}

// Sets every callback the pump listens with (`pump`), or clears each of them again (null), so
// that what the destructor takes away is exactly what the constructor put in.
void listenToPage(const char* canvas, BrowserEventPump* pump) {
    // Emscripten removes a handler when null is set for the same target and event type, so both
    // directions must use the same selector and the same list. A new listener needs a single line
    // here.
    const bool on = pump != nullptr;
    emscripten_set_touchstart_callback(canvas, pump, EM_TRUE, on ? onTouch : nullptr);
    emscripten_set_touchmove_callback(canvas, pump, EM_TRUE, on ? onTouch : nullptr);
    emscripten_set_touchend_callback(canvas, pump, EM_TRUE, on ? onTouch : nullptr);
    emscripten_set_touchcancel_callback(canvas, pump, EM_TRUE, on ? onTouch : nullptr);
    emscripten_set_mousedown_callback(canvas, pump, EM_TRUE, on ? onMouse : nullptr);
    emscripten_set_mousemove_callback(canvas, pump, EM_TRUE, on ? onMouse : nullptr);
    emscripten_set_mouseup_callback(canvas, pump, EM_TRUE, on ? onMouse : nullptr);
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, pump, EM_TRUE,
                                    on ? onKey : nullptr);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, pump, EM_TRUE,
                                  on ? onKey : nullptr);
    emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, pump, EM_TRUE,
                                 on ? onBlur : nullptr);
    emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, pump, EM_TRUE,
                                   on ? onResize : nullptr);
    emscripten_set_orientationchange_callback(pump, EM_TRUE, on ? onOrientation : nullptr);
    emscripten_set_visibilitychange_callback(pump, EM_TRUE, on ? onVisibility : nullptr);
}

} // namespace

BrowserEventPump::BrowserEventPump(BrowserCanvasRenderer& renderer, std::string canvasSelector,
                                   Hooks hooks)
    : _renderer(renderer), _selector(std::move(canvasSelector)), _hooks(std::move(hooks)) {
    // Runs after the members are initialised, because from here on a callback may use the
    // renderer, the hooks and `_finger`.
    listenToPage(_selector.c_str(), this);
}

BrowserEventPump::~BrowserEventPump() {
    listenToPage(_selector.c_str(), nullptr);
}

void BrowserEventPump::fitToPage() {
    // The canvas is resized first, so that the sizes read next are the new ones. The director gets
    // canvas pixels, while touches are scaled by CSS size.
    _renderer.resizeToPage();
    Director::getInstance()->setFrameSize(static_cast<float>(_renderer.pixelWidth()),
                                          static_cast<float>(_renderer.pixelHeight()));
}

void BrowserEventPump::touchBegan(long finger, double x, double y) {
    // One finger steers; a second one (or the mouse while a finger is down) is ignored.
    if (_finger != NONE) return;
    // Taken before the dispatch, so the pump already counts the touch as down while listeners run.
    _finger = finger;
    eventDispatcher()->dispatchTouchBegan(canvasToScreen(_renderer, x, y));
}

void BrowserEventPump::touchMoved(long finger, double x, double y) {
    if (finger != _finger) return;
    eventDispatcher()->dispatchTouchMoved(canvasToScreen(_renderer, x, y));
}

void BrowserEventPump::touchEnded(long finger, double x, double y, bool cancelled) {
    if (finger != _finger) return;
    // Freed before the dispatch, so the pump is ready for another touch whatever the listeners do.
    // A cancelled touch carries no position.
    _finger = NONE;
    if (cancelled) {
        eventDispatcher()->dispatchTouchCancelled();
    } else {
        eventDispatcher()->dispatchTouchEnded(canvasToScreen(_renderer, x, y));
    }
}

void BrowserEventPump::cancelTouch() {
    // Both blur and hiding the page may call this for the same touch; the second call finds NONE
    // and does nothing.
    if (_finger == NONE) return;
    _finger = NONE;
    eventDispatcher()->dispatchTouchCancelled();
}

void BrowserEventPump::visibilityChanged(bool hidden) {
    // Only a real change goes on, so each hook runs once per change and a first "visible" report
    // is ignored.
    if (hidden == _hidden) return;
    _hidden = hidden;
    if (hidden) {
        // The touch is cancelled before onHidden runs, so the hook does not find it still held.
        // Nothing brings it back when the page is shown.
        cancelTouch();
        if (_hooks.onHidden) _hooks.onHidden();
    } else if (_hooks.onShown) {
        _hooks.onShown();
    }
}

KeyCode BrowserEventPump::keyCodeFromDom(const std::string& code, bool textInputActive) {
    // Adds the distance from the first character of a run to the first key code, which needs the
    // letter, digit and F key codes to be consecutive. "KeyC" gives 'C' - 'A' = 2, so KEY_A + 2.
    auto offset = [](KeyCode first, char c, char base) {
        return static_cast<KeyCode>(static_cast<int>(first) + (c - base));
    };
    if (code.size() == 4 && code.compare(0, 3, "Key") == 0 && code[3] >= 'A' && code[3] <= 'Z')
        return offset(KeyCode::KEY_A, code[3], 'A');
    if (code.size() == 6 && code.compare(0, 5, "Digit") == 0 && code[5] >= '0' && code[5] <= '9')
        return offset(KeyCode::KEY_0, code[5], '0');
    if (code.size() >= 2 && code.size() <= 3 && code[0] == 'F') {
        // "F10" gives n = 10 and so KEY_F1 + 9. "F13" is out of range, and "Fn" parses as 0; both
        // fall through to the lookups below and end as KEY_NONE.
        const int n = std::atoi(code.c_str() + 1);
        if (n >= 1 && n <= 12)
            return static_cast<KeyCode>(static_cast<int>(KeyCode::KEY_F1) + n - 1);
    }
    static const struct {
        const char* code;
        KeyCode key;
    } NAMED[] = {
        {"Escape", KeyCode::KEY_BACK},
        {"BrowserBack", KeyCode::KEY_BACK},
        {"Tab", KeyCode::KEY_TAB},
        {"Enter", KeyCode::KEY_ENTER},
        {"NumpadEnter", KeyCode::KEY_ENTER},
        {"Space", KeyCode::KEY_SPACE},
        {"ShiftLeft", KeyCode::KEY_LEFT_SHIFT},
        {"ShiftRight", KeyCode::KEY_RIGHT_SHIFT},
        {"ControlLeft", KeyCode::KEY_LEFT_CTRL},
        {"ControlRight", KeyCode::KEY_RIGHT_CTRL},
        {"AltLeft", KeyCode::KEY_LEFT_ALT},
        {"AltRight", KeyCode::KEY_RIGHT_ALT},
        {"ArrowLeft", KeyCode::KEY_LEFT_ARROW},
        {"ArrowRight", KeyCode::KEY_RIGHT_ARROW},
        {"ArrowUp", KeyCode::KEY_UP_ARROW},
        {"ArrowDown", KeyCode::KEY_DOWN_ARROW},
        {"Delete", KeyCode::KEY_DELETE},
        {"Home", KeyCode::KEY_HOME},
        {"End", KeyCode::KEY_END},
    };
    // Kept out of the table because its meaning depends on whether a text box is being edited.
    if (code == "Backspace") return textInputActive ? KeyCode::KEY_BACKSPACE : KeyCode::KEY_BACK;
    for (const auto& named : NAMED)
        if (code == named.code) return named.key;
    return KeyCode::KEY_NONE;
}

} // namespace engine
