#include "engine/input/TextInputMethod.h"

#include <SDL.h>

namespace engine {

// Without SDL's video (headless runs, tests) text is fed to the dispatcher directly.
void startTextInput() {
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) SDL_StartTextInput();
}

void stopTextInput() {
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) SDL_StopTextInput();
}

} // namespace engine
