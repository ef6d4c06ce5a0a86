/*
 * Simulates a bounded set of short-lived particles and draws them as textured squares. update(),
 * scheduled at initialisation, adds particles at the emission rate through emit(), moves and fades
 * the living ones and drops the dead; draw() turns the rest into triangles in world space. emit()
 * rolls the random values once and stores rates per second, so a later change of speed or colour
 * affects new particles only. What emissionOrigin() stores and how draw() reads it both depend on
 * _positionType, so the two must change together.
 */
#include "engine/scene/ParticleSystem.h"

#include "engine/base/Random.h"
#include "engine/render/Image.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/DrawColor.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// The result lies within variance either side of value: a life of 1 with variance 0.5 gives 0.5 to
// 1.5.
float spread(float value, float variance) {
    return variance == 0.0f ? value : value + variance * randomMinus1To1();
}

Color4F spread(const Color4F& c, const Color4F& v) {
    return Color4F(
        std::clamp(spread(c.r, v.r), 0.0f, 1.0f), std::clamp(spread(c.g, v.g), 0.0f, 1.0f),
        std::clamp(spread(c.b, v.b), 0.0f, 1.0f), std::clamp(spread(c.a, v.a), 0.0f, 1.0f));
}

// A soft round dot, made once: full in the middle, fading to nothing at the rim.
Texture2D* defaultDot() {
    static const char* key = "engine:particle-dot";
    TextureCache& cache = TextureCache::shared();
    if (Texture2D* t = cache.getTextureForKey(key)) return t;
    constexpr int size = 32;
    Image image;
    image.initWithColor(size, size, Color4B(255, 255, 255, 0));
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // Pixel centres map to -1..1 around the middle: x = 0 gives 0.5 / 32 * 2 - 1 =
            // -0.96875. The corners are farther than 1 from the centre and clamp to zero alpha.
            const float dx = (x + 0.5f) / size * 2.0f - 1.0f, dy = (y + 0.5f) / size * 2.0f - 1.0f;
            const float d = std::sqrt(dx * dx + dy * dy);
            const float a = std::clamp(1.0f - d, 0.0f, 1.0f);
            // The cubic flattens the falloff at both ends: a = 0.5 stays 0.5, while 0.25 drops to
            // 0.0625 * 2.5 = 0.156. Colour stays white, so only alpha shapes the dot.
            image.setPixel(x, y, Color4B(255, 255, 255, colorByte(a * a * (3.0f - 2.0f * a))));
        }
    }
    return cache.addImage(image, key);
}

} // namespace

ParticleSystem* ParticleSystem::create(int totalParticles) {
    auto* system = new ParticleSystem();
    if (!system->initWithTotalParticles(totalParticles)) {
        system->release();
        return nullptr;
    }
    system->autorelease();
    return system;
}

ParticleSystem* ParticleSystem::createExplosion(int totalParticles) {
    ParticleSystem* s = create(totalParticles > 0 ? totalParticles : 240);
    if (!s) return nullptr;
    s->setDuration(0.1f);
    s->setEmitterMode(Mode::GRAVITY);
    s->setGravity(Vec2::ZERO);
    s->setSpeed(90.0f);
    s->setSpeedVar(50.0f);
    s->setAngle(90.0f);
    s->setAngleVar(180.0f);
    s->setLife(1.0f);
    s->setLifeVar(0.5f);
    s->setStartSize(16.0f);
    s->setStartSizeVar(8.0f);
    s->setEndSize(START_SIZE_EQUAL_TO_END_SIZE);
    s->setStartColor(Color4F(1.0f, 0.55f, 0.2f, 1.0f));
    s->setStartColorVar(Color4F(0.2f, 0.2f, 0.1f, 0.0f));
    s->setEndColor(Color4F(0.5f, 0.15f, 0.1f, 0.0f));
    s->setEndColorVar(Color4F(0.1f, 0.1f, 0.1f, 0.0f));
    // Needs the duration set above. A total of 240 over 0.1 s is 2400 per second, enough to emit
    // the whole system within the duration; the total is read back because setTotalParticles() may
    // have clamped it.
    s->setEmissionRate(static_cast<float>(s->getTotalParticles()) / s->getDuration());
    s->setBlendMode(BlendMode::Additive);
    return s;
}

ParticleSystem* ParticleSystem::createSmoke(int totalParticles) {
    ParticleSystem* s = create(totalParticles > 0 ? totalParticles : 160);
    if (!s) return nullptr;
    s->setDuration(DURATION_INFINITY);
    s->setEmitterMode(Mode::GRAVITY);
    s->setGravity(Vec2::ZERO);
    s->setSpeed(30.0f);
    s->setSpeedVar(10.0f);
    s->setAngle(90.0f);
    s->setAngleVar(8.0f);
    s->setPosVar(Vec2(20.0f, 0.0f));
    s->setLife(3.5f);
    s->setLifeVar(1.0f);
    s->setStartSize(36.0f);
    s->setStartSizeVar(10.0f);
    s->setEndSize(64.0f);
    s->setStartColor(Color4F(0.75f, 0.75f, 0.75f, 0.6f));
    s->setStartColorVar(Color4F(0.05f, 0.05f, 0.05f, 0.1f));
    s->setEndColor(Color4F(0.5f, 0.5f, 0.5f, 0.0f));
    s->setEmissionRate(static_cast<float>(s->getTotalParticles()) / s->getLife());
    return s;
}

ParticleSystem::~ParticleSystem() {
    safeRelease(_texture);
}

bool ParticleSystem::initWithTotalParticles(int totalParticles) {
    if (!Node::init() || totalParticles <= 0) return false;
    setTotalParticles(totalParticles);
    setTexture(nullptr);
    scheduleUpdate();
    return true;
}

void ParticleSystem::setTotalParticles(int total) {
    _totalParticles = std::clamp(total, 1, MAX_PARTICLES);
    if (static_cast<int>(_particles.size()) > _totalParticles)
        _particles.resize(static_cast<size_t>(_totalParticles));
    _particles.reserve(static_cast<size_t>(_totalParticles));
}

void ParticleSystem::setTexture(Texture2D* texture) {
    if (!texture) texture = defaultDot();
    // Retained before the old one is released, since both may be the same texture.
    if (texture) texture->retain();
    safeRelease(_texture);
    _texture = texture;
}

// Ends emission only; living particles run out in update(), which then handles auto-removal.
void ParticleSystem::stopSystem() {
    _active = false;
    _elapsed = _duration;
    _emitCounter = 0.0f;
}

void ParticleSystem::resetSystem() {
    _active = true;
    _elapsed = 0.0f;
    _emitCounter = 0.0f;
    _particles.clear();
}

// FREE records the world position at birth, so particles stay behind when the emitter moves.
// RELATIVE records the position in the parent, so they follow the parent but not the emitter.
// GROUPED needs no origin, as draw() applies the node's whole transform.
Vec2 ParticleSystem::emissionOrigin() const {
    switch (_positionType) {
    case PositionType::FREE:
        return getNodeToWorldTransform().apply(Vec2::ZERO);
    case PositionType::RELATIVE:
        return getPosition();
    case PositionType::GROUPED:
        break;
    }
    return Vec2::ZERO;
}

void ParticleSystem::emit() {
    Particle p{};
    p.timeToLive = std::max(0.0f, spread(_life, _lifeVar));
    // Leaves before the division below; update() still charges one interval for the attempt.
    if (p.timeToLive <= 0.0f) return;
    p.start = emissionOrigin();
    p.pos = Vec2(spread(_sourcePosition.x, _posVar.x), spread(_sourcePosition.y, _posVar.y));

    p.color = spread(_startColor, _startColorVar);
    const Color4F end = spread(_endColor, _endColorVar);
    const float inv = 1.0f / p.timeToLive;
    // Rates per second that reach the end colour just when life runs out: alpha 1 to 0 over 2 s is
    // -0.5.
    p.deltaColor = Color4F((end.r - p.color.r) * inv, (end.g - p.color.g) * inv,
                           (end.b - p.color.b) * inv, (end.a - p.color.a) * inv);
    p.size = std::max(0.0f, spread(_startSize, _startSizeVar));
    // The marker value means a constant size, so it is compared before any variance is added.
    if (_endSize == START_SIZE_EQUAL_TO_END_SIZE) {
        p.deltaSize = 0.0f;
    } else {
        p.deltaSize = (std::max(0.0f, spread(_endSize, _endSizeVar)) - p.size) * inv;
    }
    p.rotation = spread(_startSpin, _startSpinVar);
    p.deltaRotation = (spread(_endSpin, _endSpinVar) - p.rotation) * inv;

    const float angle = degreesToRadians(spread(_angle, _angleVar));
    if (_mode == Mode::GRAVITY) {
        p.dir = Vec2(std::cos(angle), std::sin(angle)) * spread(_speed, _speedVar);
        p.radialAccel = spread(_radialAccel, _radialAccelVar);
        p.tangentialAccel = spread(_tangentialAccel, _tangentialAccelVar);
    } else {
        p.angle = angle;
        p.radius = spread(_startRadius, _startRadiusVar);
        p.deltaRadius = _endRadius == START_RADIUS_EQUAL_TO_END_RADIUS
                            ? 0.0f
                            : (spread(_endRadius, _endRadiusVar) - p.radius) * inv;
        // Holds radians per second, whatever the field's name says, because update() adds it to
        // p.angle.
        p.degreesPerSecond = degreesToRadians(spread(_rotatePerSecond, _rotatePerSecondVar));
        p.dir = p.pos; // radius mode keeps the emission offset here
        p.pos = p.dir + Vec2(std::cos(p.angle), std::sin(p.angle)) * p.radius;
    }
    _particles.push_back(p);
}

void ParticleSystem::update(float dt) {
    // Written as a negated test so that NaN fails it too; with dt at 0 nothing ages or moves.
    if (!(dt > 0.0f) || !std::isfinite(dt)) dt = 0.0f;
    if (_active) {
        const float rate =
            _emissionRate > 0.0f
                ? _emissionRate
                : (_life > 0.0f ? static_cast<float>(_totalParticles) / _life : 0.0f);
        if (rate > 0.0f) {
            const float interval = 1.0f / rate;
            if (!isFull()) _emitCounter += dt;
            // One long frame emits at most a full system, not an unbounded burst.
            int budget = _totalParticles;
            // Time left over carries to the next frame: at 4 per second and dt 0.6, two are
            // emitted and 0.1 remains. The budget counts attempts, since emit() may add nothing.
            while (!isFull() && _emitCounter > interval && budget-- > 0) {
                emit();
                _emitCounter -= interval;
            }
            // Dropping the saved time keeps slots freed later from being filled in one burst.
            if (isFull()) _emitCounter = 0.0f;
        }
        _elapsed += dt;
        // Tested after emission, so the frame that passes the limit still emits. A negative
        // duration never ends.
        if (_duration >= 0.0f && _elapsed > _duration) stopSystem();
    }

    for (size_t i = 0; i < _particles.size();) {
        Particle& p = _particles[i];
        p.timeToLive -= dt;
        if (p.timeToLive <= 0.0f) {
            // The last particle takes the dead one's slot and i stays, so the moved one is handled
            // next. This is constant time but changes the drawing order.
            p = _particles.back();
            _particles.pop_back();
            continue;
        }
        if (_mode == Mode::GRAVITY) {
            const Vec2 offset = p.pos - _sourcePosition;
            const Vec2 radial = offset.getNormalized();
            const Vec2 tangential = Vec2(-radial.y, radial.x) * p.tangentialAccel;
            const Vec2 accel = radial * p.radialAccel + tangential + _gravity;
            p.dir += accel * dt;
            p.pos += p.dir * dt;
        } else {
            p.angle += p.degreesPerSecond * dt;
            p.radius += p.deltaRadius * dt;
            p.pos = p.dir + Vec2(std::cos(p.angle), std::sin(p.angle)) * p.radius;
        }
        p.color.r += p.deltaColor.r * dt;
        p.color.g += p.deltaColor.g * dt;
        p.color.b += p.deltaColor.b * dt;
        p.color.a += p.deltaColor.a * dt;
        p.size = std::max(0.0f, p.size + p.deltaSize * dt);
        p.rotation += p.deltaRotation * dt;
        ++i;
    }

    if (!_active && _particles.empty() && _autoRemove && !_removed && getParent()) {
        _removed = true;
        // Removing may drop the last reference while this update is still running; the pool
        // keeps the system alive until the frame ends.
        retain();
        autorelease();
        removeFromParent();
    }
}

void ParticleSystem::draw(Renderer* renderer, const AffineTransform& worldTransform) {
    if (!renderer || _particles.empty() || getDisplayedOpacity() == 0) return;
    const Color3B tint = getDisplayedColor();
    const uint8_t opacity = getDisplayedOpacity();
    // worldTransform is parent times local, so multiplying by the inverse of local leaves the
    // parent's matrix, which RELATIVE needs.
    const AffineTransform parentWorld = worldTransform * getNodeToParentTransform().inverted();
    // Length of the transformed x axis, free of rotation; a node scaled by 2 draws a size of 16 at
    // 32.
    const float scale =
        std::sqrt(worldTransform.a * worldTransform.a + worldTransform.b * worldTransform.b);

    DrawState state;
    state.texture = _texture;
    state.blend = _blend;
    _scratchVertices.clear();
    _scratchIndices.clear();
    auto flush = [&]() {
        if (!_scratchIndices.empty())
            renderer->submitTriangles(getGlobalZOrder(), state, _scratchVertices.data(),
                                      _scratchVertices.size(), _scratchIndices.data(),
                                      _scratchIndices.size());
        _scratchVertices.clear();
        _scratchIndices.clear();
    };
    for (const Particle& p : _particles) {
        if (p.size <= 0.0f) continue;
        Vec2 centre;
        switch (_positionType) {
        case PositionType::FREE:
            centre = p.start + p.pos;
            break;
        case PositionType::RELATIVE:
            centre = parentWorld.apply(p.start + p.pos);
            break;
        case PositionType::GROUPED:
            centre = worldTransform.apply(p.pos);
            break;
        }
        const Color4B c = modulate(Color4B(p.color), tint, opacity);
        if (c.a == 0) continue;
        // Indices are 16-bit: the last quad of a full batch has base 65532 and reaches 65535.
        // Flushing must come before base is taken.
        if (_scratchVertices.size() + 4 > 65536) flush();
        const float half = p.size * 0.5f * scale;
        const float r = -degreesToRadians(p.rotation); // spin is clockwise, like nodes
        const Vec2 ax = Vec2(std::cos(r), std::sin(r)) * half;
        const Vec2 ay(-ax.y, ax.x);
        const auto base = static_cast<uint16_t>(_scratchVertices.size());
        _scratchVertices.push_back(Vertex{centre - ax - ay, c, Vec2(0, 1)});
        _scratchVertices.push_back(Vertex{centre + ax - ay, c, Vec2(1, 1)});
        _scratchVertices.push_back(Vertex{centre - ax + ay, c, Vec2(0, 0)});
        _scratchVertices.push_back(Vertex{centre + ax + ay, c, Vec2(1, 0)});
        // Two triangles sharing the diagonal between corners 1 and 2.
        for (uint16_t k : {0, 1, 2, 2, 1, 3})
            _scratchIndices.push_back(static_cast<uint16_t>(base + k));
    }
    flush();
}

} // namespace engine
