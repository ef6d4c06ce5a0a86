/*
 * Holds the one record of the live GL context in file-level state: open() fills it, close() blanks
 * it and the queries read it.
 */
#include "engine/render/GLContext.h"

#include <cstring>
#include <string>

namespace engine::glcontext {

namespace {
uint32_t g_generation = 0;
// Survives close(), so a context opened after generation 1 gets 2 and objects from the old one
// don't match it.
uint32_t g_lastGeneration = 0;
std::string g_extensions;
int g_maxTextureSize = 0;
TextureCalls g_textures;
} // namespace

uint32_t generation() {
    return g_generation;
}

uint32_t open(const char* extensions, int maxTextureSize, const TextureCalls& calls) {
    g_generation = ++g_lastGeneration;
    // The outer spaces let hasExtension() match whole names, first and last included: " GL_a "
    // isn't found in " GL_a_b ".
    g_extensions = extensions ? std::string(" ") + extensions + " " : " ";
    g_maxTextureSize = maxTextureSize > 0 ? maxTextureSize : 2048;
    g_textures = calls;
    return g_generation;
}

void close() {
    g_generation = 0;
    g_extensions.clear();
    g_maxTextureSize = 0;
    g_textures = TextureCalls{};
}

const TextureCalls& textures() {
    return g_textures;
}

bool hasExtension(const char* name) {
    if (g_generation == 0 || !name) return false;
    std::string needle = std::string(" ") + name + " ";
    return g_extensions.find(needle) != std::string::npos;
}

int maxTextureSize() {
    return g_generation == 0 ? 0 : g_maxTextureSize;
}

} // namespace engine::glcontext
