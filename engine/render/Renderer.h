#pragma once

#include "engine/base/Math.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace engine {

class Texture2D;
class ShaderProgram;
class Image;

// One vertex as every batch carries it: position in world units, colour, texture coordinate.
struct Vertex {
    Vec2 position;
    Color4B color;
    Vec2 texCoord;
};

enum class BlendMode : uint8_t {
    Alpha,         // src * a + dst * (1 - a): straight alpha, the default
    Premultiplied, // src + dst * (1 - a)
    Additive,      // src * a + dst
    Opaque,        // src replaces dst, alpha included: for pictures with no see-through part
};

// What consecutive submissions must share to land in one draw call.
struct DrawState {
    Texture2D* texture = nullptr;    // null: untextured (solid colour)
    ShaderProgram* shader = nullptr; // null: the renderer's default program for the texture kind
    BlendMode blend = BlendMode::Alpha;
    bool operator==(const DrawState& o) const {
        return texture == o.texture && shader == o.shader && blend == o.blend;
    }
};

struct RenderStats {
    uint32_t drawCalls = 0;
    uint32_t vertices = 0;
    uint32_t submissions = 0;
    // Draw calls under an opaque rectangle over the whole frame, clipped to nothing visible.
    uint32_t hidden = 0;
};

// The drawing back end. Nodes submit triangles already transformed to world coordinates; the
// renderer sorts them by global order (ties keep submission order, which is the tree's visit
// order), batches runs that share a DrawState, and draws them with the frame's projection.
class Renderer {
public:
    virtual ~Renderer() = default;

    virtual const char* name() const = 0;
    // The null back end measures images but draws nothing (server, logic tests).
    virtual bool isNull() const { return false; }

    // Size of the drawable surface in pixels.
    virtual int pixelWidth() const = 0;
    virtual int pixelHeight() const = 0;

    // Starts a frame: clears to `clear` and maps the world rectangle `view` (origin = world
    // point at the lower-left corner, size in world units) onto the whole surface.
    virtual void beginFrame(const Color4F& clear, const Rect& view) = 0;
    virtual void submitTriangles(float globalOrder, const DrawState& state, const Vertex* vertices,
                                 size_t vertexCount, const uint16_t* indices,
                                 size_t indexCount) = 0;
    // Work that must run in order with the batches (a node drawing with its own shader and
    // uniforms). Runs with the frame's projection bound.
    virtual void submitCustom(float globalOrder, std::function<void()> draw) = 0;
    virtual void endFrame() = 0;

    // Reads the last finished frame as RGBA rows, top row first. False where nothing is drawn.
    virtual bool readPixels(Image& out) = 0;
    // Presents the frame (swaps the window's buffers); offscreen and null do nothing.
    virtual void present() {}
    // Switches the window between filling the screen and windowed. False where there is no
    // window to switch (offscreen, null) or the system refused.
    virtual bool setFullscreen(bool /*fullscreen*/) { return false; }
    // Whether the window fills the screen; false where there is no window.
    virtual bool isFullscreen() const { return false; }

    const RenderStats& lastFrameStats() const { return _lastStats; }

    // The world rectangle of the frame being drawn (or of the last one).
    const Rect& frameView() const { return _frameView; }
    // World units covered by one surface pixel in the current frame. Hairlines (a draw node's
    // line width) are measured in pixels, so they keep their weight whatever the zoom.
    float worldUnitsPerPixel() const {
        return pixelHeight() > 0 ? std::fabs(_frameView.size.height) / pixelHeight() : 1.0f;
    }

protected:
    RenderStats _lastStats;
    Rect _frameView;
};

} // namespace engine
