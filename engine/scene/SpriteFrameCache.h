#pragma once

#include <set>
#include <string>
#include <unordered_map>

namespace engine {

class SpriteFrame;

// Named frames of sprite sheets. A sheet is our own JSON document (see docs/assets.md):
//   { "texture": "sheet.png",
//     "frames": { "name.png": { "x": 0, "y": 0, "w": 64, "h": 64 }, ... } }
// The texture is looked up beside the sheet first, then through the search paths.
class SpriteFrameCache {
public:
    static SpriteFrameCache& shared();

    // Loads every frame of a sheet (once per file). True when the sheet was read and all its
    // frames were valid; a bad frame is reported on stderr and skipped, the others still load.
    bool addSpriteFramesWithFile(const std::string& sheetFile);
    bool isSpriteFramesWithFileLoaded(const std::string& sheetFile) const;
    // Adds or replaces one frame (retained).
    void addSpriteFrame(SpriteFrame* frame, const std::string& name);
    SpriteFrame* getSpriteFrameByName(const std::string& name) const;
    void removeSpriteFrameByName(const std::string& name);
    void removeSpriteFrames();
    size_t count() const { return _frames.size(); }

    ~SpriteFrameCache();

private:
    std::unordered_map<std::string, SpriteFrame*> _frames;
    std::set<std::string> _loadedSheets;
};

} // namespace engine
