// The arena background of a match: the scrolling floor and the spider-web grid of the map.
#include "engine/director/Director.h"
#include "engine/render/ShaderProgram.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/Camera2D.h"
#include "engine/scene/DrawNode.h"
#include "engine/scene/Sprite.h"
#include "game/app/Res.h"
#include "game/config/Config.h"
#include "game/match/ArenaOutside.h"
#include "game/match/Game.h"
#include "game/simulation/Geometry.h"
#include "game/ui/UserInterface.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

using engine::Vec2;

namespace {

engine::Texture2D* loadFloorTexture() {
    engine::Texture2D* texture = engine::TextureCache::shared().addImage(Res::BACKGROUND);
    if (!texture || texture->getPixelsWide() <= 0 || texture->getPixelsHigh() <= 0) return nullptr;
    engine::TexParams params;
    params.minFilter = engine::TextureFilter::Nearest;
    params.magFilter = engine::TextureFilter::Nearest;
    params.wrapS = engine::TextureWrap::Repeat;
    params.wrapT = engine::TextureWrap::Repeat;
    texture->setTexParameters(params);
    return texture;
}

// A floor program from the shared vertex shader and `fragmentFile`, linked, with the tile size
// set; null when it does not build.
engine::ShaderProgram* floorProgram(const char* fragmentFile, const engine::Texture2D* texture) {
    engine::ShaderProgram* program =
        engine::ShaderProgram::createWithFilenames(Game::BACKGROUND_VERTEX_SHADER, fragmentFile);
    if (!program) return nullptr;
    program->bindAttribLocation("a_position", engine::ShaderProgram::ATTRIB_POSITION);
    program->bindAttribLocation("a_texCoord", engine::ShaderProgram::ATTRIB_TEXCOORD);
    if (!program->link()) return nullptr;
    program->setUniform2f("u_tileSize", static_cast<float>(texture->getPixelsWide()),
                          static_cast<float>(texture->getPixelsHigh()));
    program->updateUniforms();
    return program;
}

} // namespace

// The spider web: 16 spokes, and rings every R / (n + 1) units from the second on, the last
// being the rim. Each ring is a draw node of its own so that the rings out of view (most of
// them, on a big arena) can be left out of the frame.
void Game::drawGrid() {
    engine::Node* grid = engine::Node::create();
    engine::DrawNode* spokes = engine::DrawNode::create(GRID_LINE_WIDTH);
    if (!grid || !spokes) return;
    const uint32_t radius = Config::MAP_RADIUS;
    const uint32_t n = radius / 64;
    const float spacing =
        static_cast<float>(n * 64 + radius % 64) / static_cast<float>(n + 1); // = R / (n + 1)
    const float rim = static_cast<float>(radius);

    for (int spoke = 0; spoke < 16; ++spoke) {
        const float angle = deg_to_rad(22.5f * static_cast<float>(spoke));
        spokes->drawLine(polar_to_cart(angle, 2.0f * spacing), polar_to_cart(angle, rim),
                         Res::BACKGROUND_GRID_COL);
    }
    grid->addChild(spokes);

    _gridRings.clear();
    for (uint32_t m = 2; m <= n + 1; ++m) {
        engine::DrawNode* ring = engine::DrawNode::create(GRID_LINE_WIDTH);
        if (!ring) continue;
        const auto segments = static_cast<unsigned>(16.0f * std::sqrt(static_cast<float>(m - 1)));
        const float ringRadius = static_cast<float>(m) * spacing;
        ring->drawCircle(Vec2::ZERO, ringRadius, 0.0f, segments, false,
                         m == n + 1 ? ARENA_EDGE_COLOUR : Res::BACKGROUND_GRID_COL);
        grid->addChild(ring);
        _gridRings.push_back(GridRing{ringRadius, segments, ring});
    }
    addChild(grid, GRID_Z);
    _grid = grid;
    // Beyond the rim the floor is shaded: drawn over the floor, under everything on it.
    _outside = ArenaOutside::create(rim);
    if (_outside) addChild(_outside, GRID_Z);
    cullGrid();
}

void Game::cullGrid() {
    if (_gridRings.empty()) return;
    const engine::Rect view = viewRect();
    // The nearest and farthest points of the view from the arena centre; a ring shows when
    // its radius lies between them (give or take the line's width and the polygon's chords).
    const float nearX = std::clamp(0.0f, view.getMinX(), view.getMaxX());
    const float nearY = std::clamp(0.0f, view.getMinY(), view.getMaxY());
    const float farX = std::max(std::fabs(view.getMinX()), std::fabs(view.getMaxX()));
    const float farY = std::max(std::fabs(view.getMinY()), std::fabs(view.getMaxY()));
    const engine::Camera2D* camera = getCamera();
    const float margin = GRID_LINE_WIDTH * (camera ? camera->getZoom() : 1.0f) + 2.0f;
    const float nearest = std::sqrt(nearX * nearX + nearY * nearY);
    const float farthest = std::sqrt(farX * farX + farY * farY);
    for (const GridRing& ring : _gridRings) {
        const float sagitta =
            ring.radius * (1.0f - std::cos(3.14159265f / static_cast<float>(ring.segments)));
        ring.node->setVisible(ring.radius + margin >= nearest &&
                              ring.radius - margin - sagitta <= farthest);
    }
}

void Game::drawBackground() {
    engine::Texture2D* texture = loadFloorTexture();
    engine::ShaderProgram* program =
        texture ? floorProgram(BACKGROUND_FRAGMENT_SHADER, texture) : nullptr;
    _background = nullptr;
    _backgroundShaded = false;

    if (program && texture && _ui) {
        // The picture lives in the HUD and never moves on the screen; the shader reads the
        // texture at world positions, which makes it scroll with the camera.
        engine::Sprite* floor = engine::Sprite::createWithTexture(
            texture, engine::Rect(0.0f, 0.0f, _viewSize.width, _viewSize.height));
        if (floor) {
            floor->setPosition(_halfViewSize);
            floor->setGlobalZOrder(static_cast<float>(BACKGROUND_Z));
            _ui->addChild(floor, BACKGROUND_Z);
            floor->setShaderProgram(program);
            floor->setUntintedShaderProgram(
                floorProgram(BACKGROUND_PLAIN_FRAGMENT_SHADER, texture));
            floor->setBlendMode(engine::BlendMode::Opaque); // the picture has no see-through part
            _background = floor;
            _backgroundShaded = true;
            updateBackgroundScroll();
        }
    }
    if (!_background && texture) {
        // Without the shader the floor is an ordinary repeat-wrapped sprite in the world,
        // moved along in whole tiles as the camera goes.
        if (engine::Sprite* floor = engine::Sprite::createWithTexture(texture)) {
            floor->setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
            addChild(floor, BACKGROUND_Z);
            floor->setGlobalZOrder(static_cast<float>(BACKGROUND_Z));
            floor->setBlendMode(engine::BlendMode::Opaque);
            _background = floor;
            _backgroundShaded = false;
            placeFallbackBackground();
        }
    }

    engine::Director::getInstance()->setClearColor(CLEAR_COLOUR);

    drawGrid();
}

void Game::updateBackgroundScroll() {
    if (!_background) return;
    if (!_backgroundShaded) {
        placeFallbackBackground();
        return;
    }
    engine::Texture2D* texture = _background->getTexture();
    if (!texture) return;
    const Vec2 corner = getCamera() ? getCamera()->getPosition() : Vec2::ZERO;
    const float tileWidth = static_cast<float>(texture->getPixelsWide());
    const float tileHeight = static_cast<float>(texture->getPixelsHigh());
    // Both programs: which one draws depends on the floor's colour in the frame.
    for (engine::ShaderProgram* program :
         {_background->getShaderProgram(), _background->getUntintedShaderProgram()})
        if (program)
            program->setUniform2f("u_tileOrigin", std::floor(corner.x / tileWidth),
                                  std::floor(corner.y / tileHeight));
}

void Game::placeFallbackBackground() {
    engine::Texture2D* texture = _background ? _background->getTexture() : nullptr;
    if (!texture) return;
    const float tileWidth = static_cast<float>(texture->getPixelsWide());
    const float tileHeight = static_cast<float>(texture->getPixelsHigh());
    const engine::Rect view = viewRect();
    // Snapped down to whole tiles and sized in whole tiles (picture rows start at the top
    // edge), so the pattern stays fixed in the world; the extra tile covers the part of the
    // view beyond the snapped corner.
    const float x = std::floor(view.origin.x / tileWidth) * tileWidth;
    const float y = std::floor(view.origin.y / tileHeight) * tileHeight;
    const float columns = std::ceil(view.size.width / tileWidth) + 1.0f;
    const float rows = std::ceil(view.size.height / tileHeight) + 1.0f;
    _background->setPosition(x, y);
    _background->setTextureRect(engine::Rect(0.0f, 0.0f, columns * tileWidth, rows * tileHeight));
}
