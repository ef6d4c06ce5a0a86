#include "game/rules/Player.h"

#include "engine/actions/Actions.h"
#include "engine/scene/Label.h"
#include "engine/scene/Sprite.h"
#include "game/app/Res.h"
#include "game/config/Config.h"
#include "game/progression/MissionManager.h"
#include "game/rules/Streak.h"
#include "game/simulation/Geometry.h"
#include "game/simulation/Random.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

using engine::Vec2;

namespace {

constexpr const char* CROWN_PICTURE = "crown.png";
constexpr const char* UNNAMED = "An Unnamed Zorvo";

// Tags that let a newer turn or label resize replace one still running instead of fighting it.
constexpr int ROTATE_ACTION_TAG = 0x504c01;
constexpr int LABEL_SCALE_ACTION_TAG = 0x504c02;
// The name's outline: near-black, a fifteenth of the font size wide.
constexpr engine::Color4B NAME_OUTLINE_COLOUR{16, 16, 20, 230};
constexpr float NAME_OUTLINE_SHARE = 1.0f / 15.0f;
// The pixel size a name's glyphs are rasterised at, whatever its font size (which depends on the
// name's length): a name is never shown more than a few dozen pixels tall (see NameTags), so
// bigger pictures only fill atlases. At this size the names share two atlases (the outline
// rounds to 8 or 9 pixels there) whose glyphs stop growing once their letters have been seen;
// smaller sizes would thin the rim against the letters where it matters, on light skins.
constexpr int NAME_RENDER_SIZE = 128;

constexpr engine::Color3B DANGER_TINT{212, 141, 169};

// An empty sprite stands in for a picture that could not be made, so the player always has a
// body and four feet to turn, tint and measure.
engine::Sprite* orEmpty(engine::Sprite* sprite) {
    return sprite ? sprite : engine::Sprite::create();
}

} // namespace

// ---- Crown ----

engine::Sprite* Crown::initSprite(float bodyHeight) {
    _sprite = engine::Sprite::create(CROWN_PICTURE);
    if (!_sprite) return nullptr;
    const float width = _sprite->getContentSize().width;
    _sprite->setPosition(bodyHeight / 2.0f - width / 2.0f, bodyHeight / 2.0f + 90.0f);
    _sprite->setRotation(180.0f);
    return _sprite;
}

// ---- creation ----

Player* Player::create(uint32_t id, const std::string& name) {
    return engine::createNode<Player>(id, name);
}

Player::Player() = default;

Player::~Player() {
    // Only the reference is dropped here: the world may be tearing down its own children at
    // this moment, so the trail is taken out of it by removeFromParent, not by the destructor.
    engine::safeRelease(_streak);
}

bool Player::init(uint32_t id, const std::string& name) {
    if (!Entity::init(static_cast<int32_t>(id))) return false;
    _name = name;
    _speedMultiplier = 0.0f;
    _mass = Config::BASE_MASS;
    _score = 0;
    _baseRadius = static_cast<uint16_t>(
        static_cast<int>(std::sqrt(static_cast<float>(Config::BASE_MASS) / PI_F)));
    return true;
}

std::string Player::getDisplayName() const {
    return _name.empty() ? std::string(UNNAMED) : _name;
}

// ---- look ----

void Player::setSprite(const Skin& skin, const MissionManager& catalogue, iocore::IRandom& random) {
    // Dressing again replaces the whole look rather than stacking a second one.
    if (_sprite) removeChild(_sprite);
    if (_feetNode) removeChild(_feetNode);
    if (_nameLabel) removeChild(_nameLabel);
    _sprite = nullptr;
    _feetNode = nullptr;
    _nameLabel = nullptr;
    _feet.clear();
    _crown.clear();

    _skin = skin;
    _hasCrown = false;

    engine::Sprite* body = skin.id != 0 ? catalogue.getSprite(skin.id) : nullptr;
    if (!body) {
        const std::vector<Skin>& defaults = catalogue.getDefaultSkins();
        if (!defaults.empty()) {
            _skin = defaults[static_cast<size_t>(random.next()) % defaults.size()];
            body = MissionManager::spriteFromSheet(_skin.path, _skin.frame);
        }
    }
    _sprite = orEmpty(body);
    addChild(_sprite, 0);

    const int r = random.next();
    _angle = static_cast<int16_t>(r % 360 - 180);
    _sprite->setRotation(90.0f - static_cast<float>(_angle));

    const float n = static_cast<float>(_name.size());
    const float fontSize = 5.0f * ((n - 5.0f) * 20.0f + 400.0f) / (n + 1.0f);
    // The text comes once the outline is set: laid out without it first, every new letter of
    // a name would also be drawn into an atlas no name is ever shown with (at these sizes a
    // letter takes a good part of a frame to draw).
    _nameLabel = engine::Label::createWithTTF("", Res::MAIN_FONT, fontSize);
    if (_nameLabel) {
        _nameLabel->setMaxRenderSize(NAME_RENDER_SIZE);
        _nameLabel->setTextColor(engine::Color4B::WHITE);
        // A dark rim keeps white letters readable on light skins and a light floor.
        _nameLabel->enableOutline(NAME_OUTLINE_COLOUR,
                                  std::max(1, static_cast<int>(fontSize * NAME_OUTLINE_SHARE)));
        _nameLabel->setString(_name);
        _nameLabel->setAnchorPoint(Vec2{0.5f, 0.5f});
        _nameLabel->setScale(0.0f);
        const float h = _sprite->getContentSize().height;
        float y = -(h / 2.0f * static_cast<float>(getRadius())) / ((h - 400.0f) / 2.0f);
        if (!std::isfinite(y)) y = 0.0f; // a body exactly 400 high
        _nameLabel->setPosition(0.0f, y);
        addChild(_nameLabel, 2);
    }

    _feetNode = engine::Node::create();
    addChild(_feetNode, -1);
    buildFeet(_skin);
    _feetNode->setScale(1.0f);
    setMass(_mass);
}

void Player::buildFeet(const Skin& skin) {
    const float reach = (_sprite->getContentSize().width - 220.0f) * 0.5f;
    for (int i = 0; i < 4; ++i) {
        engine::Sprite* foot = orEmpty(MissionManager::spriteFromSheet(skin.path, skin.foot));
        foot->setAnchorPoint(Vec2{0.5f, 0.0f});
        _feetNode->addChild(foot);
        foot->setPosition(
            polar_to_cart(static_cast<float>(i) * 0.25f * TWO_PI_F + PI_F / 4.0f, reach));
        foot->setScale(1.0f, i < 2 ? 1.0f : -1.0f);
        _feet.push_back(foot);
    }
}

void Player::initStreak(engine::Node* parent) {
    if (!parent) return;
    if (_streak) {
        _streak->removeFromParent();
        engine::safeRelease(_streak);
    }
    _streak = iocore::Streak::create(static_cast<float>(getRadius()), _skin.streak);
    if (!_streak) return;
    _streak->retain();
    _streak->setPosition(getPosition());
    parent->addChild(_streak, 1);
}

void Player::initializeCrown() {
    if (_hasCrown) return;
    _hasCrown = true;
    if (!_sprite) return;
    if (engine::Sprite* crown = _crown.initSprite(_sprite->getContentSize().height))
        _sprite->addChild(crown, 1);
}

void Player::destroyCrown() {
    _hasCrown = false;
    if (engine::Sprite* crown = _crown.getSprite()) crown->removeFromParent();
    _crown.clear();
}

// ---- mass and score ----

void Player::setMass(uint32_t mass) {
    _mass = mass;
    _bombRadius =
        static_cast<uint16_t>(static_cast<int>(std::sqrt(static_cast<float>(mass) / PI_F)));

    const int64_t aboveFatal =
        static_cast<int64_t>(mass) - static_cast<int64_t>(Config::FATAL_MASS);
    const float foodUnits =
        std::ceil(static_cast<float>(aboveFatal) / static_cast<float>(Config::FOOD_BASE_MASS));
    _score = toU32(std::max(foodUnits, 0.0f));

    const float growth = static_cast<float>(Config::SIZE_SCALE) / 100.0f *
                         static_cast<float>(static_cast<int>(_bombRadius) - _baseRadius);
    const uint32_t radius =
        growth > 0.0f ? toU32(growth + static_cast<float>(Config::BASE_SIZE)) : Config::BASE_SIZE;
    setRadius(static_cast<uint16_t>(radius));

    // A creature nobody sees (the player pass hides those far from the view) takes its new
    // size when it shows again: masses change for every creature at every food check and
    // drain, and resizing body, feet and name each time was most of those frames.
    if (isVisible())
        applyLook();
    else
        _lookStale = true;

    // Bigger players are drawn below smaller ones; a zero radius (a zero base size) would
    // divide by nothing, so it sorts as the smallest.
    const float inverse = getRadius() > 0 ? 1.0f / static_cast<float>(getRadius()) : 1.0f;
    const int z = static_cast<int>(static_cast<double>(inverse) * 65535.0);
    setLocalZOrder(z);
    if (_streak) {
        _streak->setLocalZOrder(z - 1);
        _streak->setStroke(2.0f * static_cast<float>(getRadius()));
    }
}

void Player::applyLook() {
    _lookStale = false;
    float scale = 1.0f;
    if (_sprite && _sprite->getContentSize().width > 0.0f) {
        scale = static_cast<float>(getRadius()) / (_sprite->getContentSize().width * 0.5f);
        _sprite->setScale(scale);
        if (_feetNode) _feetNode->setScale(scale);
    }

    // A label already at its size needs no animation to it (masses change every food check
    // and drain, sizes far less often).
    const bool labelAtSize = _nameLabel && !_nameLabel->getActionByTag(LABEL_SCALE_ACTION_TAG) &&
                             _nameLabel->getScaleX() == scale / 5.0f &&
                             _nameLabel->getScaleY() == scale / 5.0f;
    if (_nameLabel) _nameLabel->setPosition(0.0f, getContentSize().height / 2.0f);
    if (_nameLabel && !labelAtSize && !isVisible()) {
        _nameLabel->stopActionByTag(LABEL_SCALE_ACTION_TAG);
        _nameLabel->setScale(scale / 5.0f); // nobody sees it grow
    } else if (_nameLabel && !labelAtSize) {
        _nameLabel->stopActionByTag(LABEL_SCALE_ACTION_TAG);
        _naturalNameScale = scale / 5.0f;
        engine::Action* grow =
            engine::ScaleTo::create(0.2f, std::min(_naturalNameScale, _nameScaleLimit));
        grow->setTag(LABEL_SCALE_ACTION_TAG);
        _nameLabel->runAction(grow);
    }
}

void Player::setVisible(bool visible) {
    // Sized as the last change of mass while hidden would have sized it (no growth to watch).
    if (visible && !isVisible() && _lookStale) applyLook();
    Entity::setVisible(visible);
}

void Player::setNameScaleLimit(float limit) {
    _nameScaleLimit = limit;
    if (!_nameLabel) return;
    // Above the limit the name shrinks at once; otherwise a running growth animation already
    // aims at the limited size, and a resting label follows a zoom at once.
    const float wanted = std::min(_naturalNameScale, limit);
    const bool growing = _nameLabel->getActionByTag(LABEL_SCALE_ACTION_TAG) != nullptr;
    if (_nameLabel->getScale() <= limit && (growing || _nameLabel->getScale() == wanted)) return;
    _nameLabel->stopActionByTag(LABEL_SCALE_ACTION_TAG);
    _nameLabel->setScale(wanted);
}

void Player::eat(int32_t amount) {
    const int64_t sum = static_cast<int64_t>(_mass) + amount;
    setMass(
        static_cast<uint32_t>(std::clamp<int64_t>(sum, 0, std::numeric_limits<uint32_t>::max())));
}

// ---- movement and status ----

void Player::setAngle(int16_t degrees) {
    _angle = degrees;
    if (!_sprite) return;
    const float duration = hasFlag(static_cast<uint8_t>(Config::FLAG_SPEED_BOOST)) ? 0.15f : 0.2f;
    // Looking a turn up costs a search among every node with actions; most creatures are
    // hidden and never start one, so only one that may have a turn running looks.
    if (_turnStarted) {
        _sprite->stopActionByTag(ROTATE_ACTION_TAG);
        _turnStarted = false;
    }
    // A creature nobody sees (the player pass hides those far from the view) just faces its
    // new way: there is no turn to watch.
    if (!isVisible()) {
        _sprite->setRotation(90.0f - static_cast<float>(degrees));
        return;
    }
    engine::Action* turn = engine::RotateTo::create(duration, 90.0f - static_cast<float>(degrees));
    turn->setTag(ROTATE_ACTION_TAG);
    _sprite->runAction(turn);
    _turnStarted = true;
}

void Player::setTargetPosition(Vec2 position, int16_t angle) {
    const Vec2 heading = polar_to_cart(deg_to_rad(static_cast<float>(angle)), 1.0f);
    _ghostPosition =
        position + heading * _speedMultiplier * static_cast<float>(Config::BASE_SPEED) * 0.1f;
    if (getPosition().distanceSquared(_ghostPosition) > _teleportDistanceSq) {
        setPosition(_ghostPosition);
        // A jump must not leave a ribbon drawn across the arena.
        if (_streak) _streak->reset();
    }
}

void Player::setSpeedMultiplier(int8_t tenths) {
    _speedMultiplier = static_cast<float>(tenths) / 10.0f;
    if (!_streak) return;
    const float x = static_cast<float>(getRadius()) /
                        (_speedMultiplier * static_cast<float>(Config::BASE_SPEED)) * 2.5f +
                    0.2f;
    if (hasFlag(static_cast<uint8_t>(Config::FLAG_SPEED_BOOST)))
        _streak->transitionFadeRate(1.0f / x, 0.01f);
    else
        _streak->transitionFadeRate(20.0f, x);
}

void Player::setInDanger(bool inDanger) {
    if (!inDanger) ++_escapeCounter;
    if (_sprite) _sprite->setColor(inDanger ? DANGER_TINT : engine::Color3B::WHITE);
}

// ---- per frame ----

void Player::update(float dt, float, float now) {
    const Vec2 heading = polar_to_cart(deg_to_rad(static_cast<float>(_angle)), 1.0f);
    const float speed = _speedMultiplier * static_cast<float>(Config::BASE_SPEED);
    Vec2 next = roundVec2(getPosition() + heading * speed * dt);
    Vec2 nextGhost = roundVec2(_ghostPosition + heading * speed * dt);

    // Slide along the rim instead of leaving the arena.
    const float mapRadius = static_cast<float>(Config::MAP_RADIUS);
    const float radius = static_cast<float>(getRadius());
    if (!is_inside_circle(Vec2{0.0f, 0.0f}, mapRadius, next, radius)) {
        next = roundVec2(next.getNormalized() * (mapRadius - radius));
        nextGhost = next;
    }
    setPosition(next);
    _ghostPosition = nextGhost;

    const float gapSq = getPosition().distanceSquared(_ghostPosition);
    if (gapSq > _correctionDistanceSq)
        setPosition(moveTowards(getPosition(), _ghostPosition, std::sqrt(gapSq) * dt));

    // The feet follow the body and the clock alone, so a creature nobody sees (the player
    // pass hides those far from the view before they move) skips them until it shows again.
    const bool shown = isVisible();
    if (shown && _feetNode && _sprite) _feetNode->setRotation(_sprite->getRotation());

    if (_streak) {
        _streak->setPosition(getPosition());
        _streak->setStroke(2.0f * radius);
        _streak->update(dt);
    }

    if (!shown) return;
    const float a = now * _speedMultiplier * 10.0f;
    const float s1 = std::sin(a - PI_F / 4.0f) * 20.0f;
    const float s2 = std::sin(a + PI_F / 2.0f + PI_F / 4.0f) * 20.0f;
    const float rotations[4] = {s1 + 30.0f, s1 - 30.0f, s2 + 30.0f, s2 - 30.0f};
    for (size_t i = 0; i < _feet.size() && i < 4; ++i) _feet[i]->setRotation(rotations[i]);
}

// ---- bomb slots ----

void Player::incActiveBombs(int32_t n) {
    _activeBombsCount =
        clamp(_activeBombsCount + n, 0, static_cast<int32_t>(Config::BOMB_MAX_COUNT));
}

void Player::popActiveBomb() {
    if (_activeBombsCount == 1) {
        _droppedBombsCount = 0;
    } else {
        _droppedBombsCount += 1;
        if (_droppedBombsCount >= static_cast<int32_t>(Config::BOMB_MAX_COUNT))
            _droppedBombsCount = 0;
    }
    _activeBombsCount =
        clamp(_activeBombsCount - 1, 0, static_cast<int32_t>(Config::BOMB_MAX_COUNT));
    if (!_bombTimers.empty()) _bombTimers.pop_front();
}

// ---- end of life ----

void Player::playDeathEffect(engine::Node* world, Vec2 position, FoodDropCallback onFoodDrop,
                             ExplosionFactory makeExplosion) {
    if (_sprite) _sprite->runAction(engine::RotateBy::create(0.5f, 1080.0f));
    runAction(engine::MoveTo::create(0.5f, position));
    runAction(engine::Sequence::create(
        engine::ScaleTo::create(0.5f, 0.0f),
        engine::CallFunc::create([this, world, position, onFoodDrop = std::move(onFoodDrop),
                                  makeExplosion = std::move(makeExplosion)] {
            onDeathAnimationDone(world, position, onFoodDrop, makeExplosion);
        })));
}

void Player::onDeathAnimationDone(engine::Node* world, Vec2 position,
                                  const FoodDropCallback& onFoodDrop,
                                  const ExplosionFactory& makeExplosion) {
    if (world && makeExplosion) {
        const engine::Color4F colour{_skin.streak.r / 255.0f, _skin.streak.g / 255.0f,
                                     _skin.streak.b / 255.0f, 1.0f};
        if (engine::Node* burst =
                makeExplosion(position, colour, static_cast<int16_t>(getRadius())))
            world->addChild(burst, getLocalZOrder() + 1);
    }
    // A zero food mass (a broken tuning document) would divide by nothing: no food then.
    const uint32_t foodMass = Config::FOOD_BASE_MASS;
    if (onFoodDrop) onFoodDrop(getRadius(), static_cast<int32_t>(foodMass ? _mass / foodMass : 0));
    removeFromParent();
}

void Player::removeFromParentAndCleanup(bool cleanup) {
    // The parent may hold the last reference; stay alive until the trail is dealt with.
    retain();
    Entity::removeFromParentAndCleanup(cleanup);
    if (_streak) {
        _streak->removeFromParentAndCleanup(cleanup);
        engine::safeRelease(_streak);
    }
    release();
}

int32_t Player::updateMembers(const uint8_t*) const {
    return 1;
}
