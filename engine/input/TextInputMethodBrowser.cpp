#include "engine/input/TextInputMethod.h"

#include "engine/director/Director.h"
#include "engine/input/EventDispatcher.h"
#include "engine/input/KeyCode.h"

#include <emscripten.h>

// Typed text in the browser goes through a hidden text field: focusing it is what brings up a
// phone's on-screen keyboard, and its input events carry what any keyboard or input method
// typed. Focus is given inside the tap that opened the box, which browsers require for the
// keyboard to appear.

extern "C" {

EMSCRIPTEN_KEEPALIVE void zorvo_text_typed(const char* utf8) {
    engine::Director::getInstance()->getEventDispatcher()->dispatchTextInput(utf8);
}

// A deletion the field saw without a Backspace key event before it (on-screen keyboards send
// none): the box is told as if the key had been pressed.
EMSCRIPTEN_KEEPALIVE void zorvo_text_deleted() {
    engine::EventDispatcher* d = engine::Director::getInstance()->getEventDispatcher();
    d->dispatchKey(engine::KeyCode::KEY_BACKSPACE, true);
    d->dispatchKey(engine::KeyCode::KEY_BACKSPACE, false);
}

} // extern "C"

namespace engine {

namespace {

EM_JS(void, focusTextField, (int on), {
    var field = document.getElementById('zorvo-text');
    if (!field) {
        field = document.createElement('input');
        field.id = 'zorvo-text';
        field.type = 'text';
        field.autocomplete = 'off';
        field.setAttribute('autocapitalize', 'off');
        field.setAttribute('aria-hidden', 'true');
        field.style.cssText = 'position:fixed;left:0;bottom:0;width:1px;height:1px;opacity:0;' +
                              'border:0;padding:0;font-size:16px;pointer-events:none;';
        var sawBackspace = false;
        field.addEventListener(
            'keydown', function(e) { sawBackspace = e.code == 'Backspace'; });
        field.addEventListener(
            'input', function(e) {
                if (e.inputType && e.inputType.indexOf('delete') == 0) {
                    if (!sawBackspace) _zorvo_text_deleted();
                } else if (e.data) {
                    var bytes = lengthBytesUTF8(e.data) + 1;
                    var text = _malloc(bytes);
                    stringToUTF8(e.data, text, bytes);
                    _zorvo_text_typed(text);
                    _free(text);
                }
                sawBackspace = false;
                // Kept empty, so that the field never holds a copy of what the box shows.
                field.value = "";
            });
        document.body.appendChild(field);
    }
    if (on) {
        field.value = "";
        field.focus({preventScroll : true});
    } else {
        field.blur();
    }
});

} // namespace

void startTextInput() {
    focusTextField(1);
}

void stopTextInput() {
    focusTextField(0);
}

} // namespace engine
