#pragma once

#include <string>
#include <unordered_map>

namespace engine {

class Image;
class Texture2D;

// Textures by the full path of their file (or a caller's key for pictures made in memory).
// The cache holds one reference on each; callers that keep a texture retain it themselves.
class TextureCache {
public:
    static TextureCache& shared();

    // Finds the file through the search paths and loads it once. With a GL back end live the
    // picture is decoded now; otherwise only its header is read for the size and the pixels are
    // loaded when it is first drawn. Null (with one stderr line) when it cannot be found or read.
    Texture2D* addImage(const std::string& nameOrPath);
    // A picture made in memory, cached under `key` (replacing an earlier one of that key).
    Texture2D* addImage(const Image& image, const std::string& key);

    Texture2D* getTextureForKey(const std::string& nameOrPath) const;
    void removeTexture(Texture2D* texture);
    void removeTextureForKey(const std::string& nameOrPath);
    // Drops the textures nobody else holds.
    void removeUnusedTextures();
    void removeAllTextures();
    size_t count() const { return _textures.size(); }

    ~TextureCache();

private:
    std::string keyFor(const std::string& nameOrPath) const;
    std::unordered_map<std::string, Texture2D*> _textures;
};

} // namespace engine
