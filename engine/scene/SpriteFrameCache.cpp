/*
 * Turns JSON sprite sheets into frames that can be looked up by name. addSpriteFramesWithFile
 * resolves the path, parses the document, finds the picture, checks the rectangles against it and
 * hands the good frames to addSpriteFrame, which takes one reference to each. Names are shared
 * between sheets, so a later sheet replaces an earlier frame of the same name. A second set
 * remembers the resolved paths of loaded sheets; removeSpriteFrames empties it together with the
 * frames, or a sheet could not be loaded again.
 */
#include "engine/scene/SpriteFrameCache.h"

#include "engine/platform/FileUtils.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/SpriteFrame.h"

#include <rapidjson/document.h>

#include <cmath>
#include <cstdio>

namespace engine {

namespace {

bool readInt(const rapidjson::Value& object, const char* key, int& out) {
    auto it = object.FindMember(key);
    if (it == object.MemberEnd() || !it->value.IsNumber()) return false;
    double v = it->value.GetDouble();
    // Whole numbers from 0 to 1000000 pass, so 64.0 is taken and 64.5 refused. The upper bound
    // also keeps x + w, at most 2000000, inside an int.
    if (!std::isfinite(v) || v < 0.0 || v > 1e6 || v != std::floor(v)) return false;
    out = static_cast<int>(v);
    return true;
}

} // namespace

SpriteFrameCache& SpriteFrameCache::shared() {
    // One per thread: worlds stepped on several threads (a game server's rooms) load and look
    // up what they draw without sharing the maps; a client has only its main thread.
    thread_local SpriteFrameCache cache;
    return cache;
}

SpriteFrameCache::~SpriteFrameCache() {
    removeSpriteFrames();
}

bool SpriteFrameCache::isSpriteFramesWithFileLoaded(const std::string& sheetFile) const {
    const std::string& full = FileUtils::shared().resolvedPathFor(sheetFile);
    return !full.empty() && _loadedSheets.count(full) > 0;
}

bool SpriteFrameCache::addSpriteFramesWithFile(const std::string& sheetFile) {
    FileUtils& files = FileUtils::shared();
    const std::string full = files.resolvedPathFor(sheetFile);
    if (full.empty()) {
        std::fprintf(stderr, "sprite sheet: '%s' not found\n", sheetFile.c_str());
        return false;
    }
    // The resolved path is the key, so two spellings that resolve to one file load it once.
    if (_loadedSheets.count(full)) return true;

    const std::string text = files.getStringFromFile(full);
    rapidjson::Document doc;
    doc.Parse(text.c_str(), text.size());
    if (doc.HasParseError() || !doc.IsObject()) {
        std::fprintf(stderr, "sprite sheet: '%s' is not a JSON object\n", full.c_str());
        return false;
    }
    auto textureIt = doc.FindMember("texture");
    auto framesIt = doc.FindMember("frames");
    if (textureIt == doc.MemberEnd() || !textureIt->value.IsString() ||
        framesIt == doc.MemberEnd() || !framesIt->value.IsObject()) {
        std::fprintf(stderr,
                     "sprite sheet: '%s' needs a \"texture\" text and a \"frames\" object\n",
                     full.c_str());
        return false;
    }

    // The picture normally sits beside the sheet.
    const std::string textureName = textureIt->value.GetString();
    // For ui/sheet.json and sheet.png this leads to ui/sheet.png; a path without a slash leaves
    // the bare name.
    const size_t slash = full.find_last_of('/');
    const std::string besideSheet =
        (slash == std::string::npos ? std::string() : full.substr(0, slash + 1)) + textureName;
    Texture2D* texture = files.isFileExist(besideSheet)
                             ? TextureCache::shared().addImage(besideSheet)
                             : TextureCache::shared().addImage(textureName);
    if (!texture) {
        std::fprintf(stderr, "sprite sheet: '%s' names a missing picture '%s'\n", full.c_str(),
                     textureName.c_str());
        return false;
    }

    bool allValid = true;
    for (auto& member : framesIt->value.GetObject()) {
        const std::string name = member.name.GetString();
        int x = 0, y = 0, w = 0, h = 0;
        const bool shaped = member.value.IsObject() && readInt(member.value, "x", x) &&
                            readInt(member.value, "y", y) && readInt(member.value, "w", w) &&
                            readInt(member.value, "h", h) && w > 0 && h > 0;
        // A frame may touch the picture's edge: in a picture 128 pixels wide, x 64 with w 64
        // passes and x 65 does not.
        if (!shaped || x + w > texture->getPixelsWide() || y + h > texture->getPixelsHigh()) {
            std::fprintf(stderr,
                         "sprite sheet: '%s': frame '%s' is not a rectangle inside the %dx%d "
                         "picture; skipped\n",
                         full.c_str(), name.c_str(), texture->getPixelsWide(),
                         texture->getPixelsHigh());
            allValid = false;
            continue;
        }
        SpriteFrame* frame = SpriteFrame::createWithTexture(
            texture, Rect(static_cast<float>(x), static_cast<float>(y), static_cast<float>(w),
                          static_cast<float>(h)));
        addSpriteFrame(frame, name);
    }
    // The failures above return before this, so such a sheet can be tried again; skipped frames do
    // not prevent the mark.
    _loadedSheets.insert(full);
    return allValid;
}

void SpriteFrameCache::addSpriteFrame(SpriteFrame* frame, const std::string& name) {
    if (!frame) return;
    // Retaining first keeps the frame alive when the same one is added again under its name and
    // the old reference is released.
    frame->retain();
    auto it = _frames.find(name);
    if (it != _frames.end()) {
        it->second->release();
        it->second = frame;
    } else {
        _frames.emplace(name, frame);
    }
}

SpriteFrame* SpriteFrameCache::getSpriteFrameByName(const std::string& name) const {
    auto it = _frames.find(name);
    // The cache keeps its reference; a caller that holds on to the frame after it is removed or
    // replaced needs its own.
    return it == _frames.end() ? nullptr : it->second;
}

// The sheet stays marked as loaded, so adding it again does not bring this name back.
void SpriteFrameCache::removeSpriteFrameByName(const std::string& name) {
    auto it = _frames.find(name);
    if (it == _frames.end()) return;
    it->second->release();
    _frames.erase(it);
}

void SpriteFrameCache::removeSpriteFrames() {
    for (auto& [name, frame] : _frames) frame->release();
    _frames.clear();
    _loadedSheets.clear();
}

} // namespace engine
