/*
 * Keeps raw texture pointers in a map and holds one reference on each, so every path that drops an
 * entry must also release its texture. Files are entered under their resolved path, pictures from
 * memory under the key the caller gave. Lookups try both forms of a name.
 */
#include "engine/render/TextureCache.h"

#include "engine/platform/FileUtils.h"
#include "engine/render/GLContext.h"
#include "engine/render/Image.h"
#include "engine/render/Texture2D.h"

#include <cstdio>

namespace engine {

TextureCache& TextureCache::shared() {
    // One per thread: worlds stepped on several threads (a game server's rooms) load and look
    // up what they draw without sharing the maps; a client has only its main thread.
    thread_local TextureCache cache;
    return cache;
}

// Runs when the owning thread ends, since shared() hands out a thread_local object.
TextureCache::~TextureCache() {
    removeAllTextures();
}

// Falls back to the name as given when no file matches, so keys of memory pictures pass through
// unchanged.
std::string TextureCache::keyFor(const std::string& nameOrPath) const {
    const std::string& full = FileUtils::shared().resolvedPathFor(nameOrPath);
    return full.empty() ? nameOrPath : full;
}

Texture2D* TextureCache::addImage(const std::string& nameOrPath) {
    if (nameOrPath.empty()) return nullptr;
    const std::string full = FileUtils::shared().resolvedPathFor(nameOrPath);
    // The resolved path is tried alone when there is one, so here a file wins over a memory
    // picture whose key equals `nameOrPath`; getTextureForKey() looks for the raw key first.
    auto it = _textures.find(full.empty() ? nameOrPath : full);
    if (it != _textures.end()) return it->second;
    if (full.empty()) {
        std::fprintf(stderr, "texture: '%s' not found in the search paths\n", nameOrPath.c_str());
        return nullptr;
    }
    Texture2D* texture = Texture2D::createWithFile(full, glcontext::generation() != 0);
    // A failure leaves no entry behind, so the next call for the same name tries the file again.
    if (!texture) return nullptr;
    texture->retain();
    _textures[full] = texture;
    return texture;
}

Texture2D* TextureCache::addImage(const Image& image, const std::string& key) {
    Texture2D* texture = Texture2D::createWithImage(image);
    if (!texture) return nullptr;
    // The new texture is created and retained before the old one is touched: an unusable image
    // leaves the earlier entry in place.
    texture->retain();
    auto it = _textures.find(key);
    if (it != _textures.end()) {
        it->second->release();
        it->second = texture;
    } else {
        _textures[key] = texture;
    }
    return texture;
}

Texture2D* TextureCache::getTextureForKey(const std::string& nameOrPath) const {
    auto it = _textures.find(nameOrPath);
    if (it == _textures.end()) it = _textures.find(keyFor(nameOrPath));
    return it == _textures.end() ? nullptr : it->second;
}

// Searches by pointer because the key is not known here; erase() invalidates the iterator, hence
// the immediate return.
void TextureCache::removeTexture(Texture2D* texture) {
    for (auto it = _textures.begin(); it != _textures.end(); ++it) {
        if (it->second == texture) {
            it->second->release();
            _textures.erase(it);
            return;
        }
    }
}

void TextureCache::removeTextureForKey(const std::string& nameOrPath) {
    auto it = _textures.find(nameOrPath);
    if (it == _textures.end()) it = _textures.find(keyFor(nameOrPath));
    if (it == _textures.end()) return;
    it->second->release();
    _textures.erase(it);
}

void TextureCache::removeUnusedTextures() {
    for (auto it = _textures.begin(); it != _textures.end();) {
        // A count of 1 is the cache's own reference, so the release gives up the last one.
        if (it->second->getReferenceCount() == 1) {
            it->second->release();
            it = _textures.erase(it);
        } else {
            ++it;
        }
    }
}

void TextureCache::removeAllTextures() {
    // The map holds plain pointers, so clear() alone would leak the references.
    for (auto& [key, texture] : _textures) texture->release();
    _textures.clear();
}

} // namespace engine
