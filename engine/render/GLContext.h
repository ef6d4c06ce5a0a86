#pragma once

#include <cstdint>

namespace engine::glcontext {

// GL objects belong to the context that made them. Each live GL back end opens a new
// generation; textures and programs remember the generation they were created in and rebuild
// themselves lazily when it changes (a test that makes a fresh offscreen renderer, a window
// recreated), and never delete names that belong to a context that is gone.
uint32_t generation(); // 0 while no GL back end is live
uint32_t open();       // called by a GL back end once its context is current
void close();          // called by a GL back end before its context is destroyed

// Whether the current context lists an extension (cached per generation).
bool hasExtension(const char* name);
int maxTextureSize();

} // namespace engine::glcontext
