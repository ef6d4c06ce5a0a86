#pragma once

#include "engine/platform/FileUtils.h"
#include "engine/render/Image.h"
#include "game/progression/Skin.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// A resource folder of its own holding one sprite sheet with a body and a foot frame, put at
// the front of the search paths for the life of the object. Frame names carry a prefix so
// that fixtures of different tests never share a frame in the process-wide cache.
class SkinSheet {
public:
    static constexpr float BODY_WIDTH = 440.0f;
    static constexpr float BODY_HEIGHT = 420.0f;
    static constexpr float FOOT_WIDTH = 40.0f;
    static constexpr float FOOT_HEIGHT = 60.0f;

    explicit SkinSheet(const std::string& prefix) : _prefix(prefix) {
        char pattern[] = "/tmp/zorvo-skins-XXXXXX";
        const char* dir = mkdtemp(pattern);
        EXPECT_NE(dir, nullptr);
        _root = dir ? dir : "/tmp";
        engine::Image picture;
        picture.initWithColor(512, 512, engine::Color4B{200, 100, 50, 255});
        picture.saveToPNG((_root / (prefix + "_sheet.png")).string());
        std::ofstream(_root / sheetFile())
            << R"({"texture":")" << prefix << R"(_sheet.png","frames":{")" << bodyFrame()
            << R"(":{"x":0,"y":0,"w":440,"h":420},")" << footFrame()
            << R"(":{"x":440,"y":0,"w":40,"h":60}}})";
        engine::FileUtils& files = engine::FileUtils::shared();
        _savedSearchPaths = files.getSearchPaths();
        files.addSearchPath(_root.string(), true);
    }
    ~SkinSheet() {
        engine::FileUtils::shared().setSearchPaths(_savedSearchPaths);
        std::filesystem::remove_all(_root);
    }

    std::string sheetFile() const { return _prefix + "_sheet.json"; }
    std::string bodyFrame() const { return _prefix + "_body.png"; }
    std::string footFrame() const { return _prefix + "_foot.png"; }

    // A skin of this sheet.
    Skin skin(int32_t id, int32_t weight = 0, engine::Color3B streak = {0, 0, 0}) const {
        Skin s;
        s.path = sheetFile();
        s.frame = bodyFrame();
        s.foot = footFrame();
        s.name = _prefix + std::to_string(id);
        s.streak = streak;
        s.id = id;
        s.weight = weight;
        return s;
    }

    // Adds a plain picture file to the folder (the crown, for instance).
    void addPicture(const std::string& name, int width, int height) const {
        engine::Image picture;
        picture.initWithColor(width, height, engine::Color4B{255, 215, 0, 255});
        picture.saveToPNG((_root / name).string());
    }
    // Copies a file into the folder under another name (the shipped game font, for instance).
    bool addCopy(const std::string& source, const std::string& name) const {
        std::error_code error;
        std::filesystem::copy_file(source, _root / name, error);
        return !error;
    }

private:
    std::string _prefix;
    std::filesystem::path _root;
    std::vector<std::string> _savedSearchPaths;
};
