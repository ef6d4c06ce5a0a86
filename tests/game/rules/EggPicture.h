#pragma once

#include "engine/platform/FileUtils.h"
#include "engine/platform/ScratchDirectory.h"
#include "engine/render/Image.h"

#include <string>
#include <vector>

namespace rulestest {

// The egg's picture in a scratch folder that comes first among the search paths for as long as
// the object lives, so that laying a bomb finds it like the shipped game does. Without the
// folder (it could not be created) the search paths are left as they are.
class EggPicture {
public:
    EggPicture() : _folder("zorvo-egg") {
        _saved = engine::FileUtils::shared().getSearchPaths();
        if (!_folder.created()) return;
        engine::Image picture;
        picture.initWithColor(64, 80, engine::Color4B{240, 230, 200, 255});
        picture.saveToPNG(_folder.path() + "/bomb.png");
        engine::FileUtils::shared().addSearchPath(_folder.path(), true);
    }
    ~EggPicture() { engine::FileUtils::shared().setSearchPaths(_saved); }
    EggPicture(const EggPicture&) = delete;
    EggPicture& operator=(const EggPicture&) = delete;

    bool created() const { return _folder.created(); }

private:
    engine::ScratchDirectory _folder; // removed after the search paths are put back
    std::vector<std::string> _saved;
};

} // namespace rulestest
