#pragma once

namespace engine {

// The platform's way of typing text: the desktop's input method (SDL text input) or, in the
// browser, a hidden text field that brings up a phone's on-screen keyboard. Typed text arrives
// through the event dispatcher's text listeners either way.
void startTextInput();
void stopTextInput();

} // namespace engine
