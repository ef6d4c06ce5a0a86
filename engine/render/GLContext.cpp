#include "engine/render/GLContext.h"

#include <GLES2/gl2.h>

#include <cstring>
#include <string>

namespace engine::glcontext {

namespace {
uint32_t g_generation = 0;
uint32_t g_lastGeneration = 0;
std::string g_extensions;
int g_maxTextureSize = 0;
} // namespace

uint32_t generation() {
    return g_generation;
}

uint32_t open() {
    g_generation = ++g_lastGeneration;
    const GLubyte* ext = glGetString(GL_EXTENSIONS);
    g_extensions = ext ? std::string(" ") + reinterpret_cast<const char*>(ext) + " " : " ";
    GLint size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    g_maxTextureSize = size > 0 ? size : 2048;
    return g_generation;
}

void close() {
    g_generation = 0;
    g_extensions.clear();
    g_maxTextureSize = 0;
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
