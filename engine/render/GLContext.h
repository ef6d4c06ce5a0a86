#pragma once

#include <cstdint>

namespace engine::glcontext {

// GL objects belong to the context that made them. Each live GL back end opens a new
// generation; textures and programs remember the generation they were created in and rebuild
// themselves lazily when it changes (a test that makes a fresh offscreen renderer, a window
// recreated), and never delete names that belong to a context that is gone.
//
// This bookkeeping makes no GL call itself, so that code which only measures textures (the null
// back end, a server) links without GL: the back end that opens a generation hands over what it
// queried and the texture calls of its context.
struct TextureCalls {
    unsigned (*create)() = nullptr;
    void (*destroy)(unsigned name) = nullptr;
    void (*bind)(unsigned name) = nullptr;
    // Filters (nearest or linear) and wraps (repeat or clamp) of the bound texture.
    void (*sampling)(bool nearestMin, bool nearestMag, bool repeatS, bool repeatT) = nullptr;
    // Uploads level 0 of the bound texture (alpha-only or RGBA bytes, rows unpadded).
    void (*image)(bool alphaOnly, int width, int height, const uint8_t* pixels) = nullptr;
    // Takes the context's error state: false when a call since the last check failed.
    bool (*noError)() = nullptr;
    // Replaces rows [y, y + rows) of the bound texture's level 0, all of its width (rows
    // unpadded); null where a back end offers no partial uploads.
    void (*subImage)(bool alphaOnly, int y, int width, int rows, const uint8_t* pixels) = nullptr;
};

uint32_t generation(); // 0 while no GL back end is live
// Called by a GL back end once its context is current, with the context's extension string,
// its largest texture size and its texture calls.
uint32_t open(const char* extensions, int maxTextureSize, const TextureCalls& calls);
void close(); // called by a GL back end before its context is destroyed
// The texture calls of the live generation (empty while there is none).
const TextureCalls& textures();

// Whether the current context lists an extension (cached per generation).
bool hasExtension(const char* name);
int maxTextureSize();

} // namespace engine::glcontext
