#pragma once

#include "engine/render/GLRenderer.h"

#include <memory>
#include <string>

struct SDL_Window;

namespace engine {

// GLES2 in an SDL2 window with vsync: the game on the desktop. The surface follows the
// window's drawable size (resizes, high-DPI screens).
class WindowRenderer : public GLRenderer {
public:
    // Null (with one stderr line) when no window or GLES2 context can be made.
    static std::unique_ptr<WindowRenderer> create(int width, int height, const std::string& title,
                                                  bool fullscreen);
    ~WindowRenderer() override;

    const char* name() const override { return "window"; }
    void present() override;

    SDL_Window* window() const { return _window; }
    bool setFullscreen(bool fullscreen) override;
    bool isFullscreen() const override;

private:
    WindowRenderer() = default;
    void bindSurface() override;

    SDL_Window* _window = nullptr;
    void* _glContext = nullptr;
};

} // namespace engine
