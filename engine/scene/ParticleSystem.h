#pragma once

#include "engine/render/Renderer.h"
#include "engine/scene/Node.h"

#include <vector>

namespace engine {

class Texture2D;

// Point particles drawn as textured squares. Two emitter modes:
//  - GRAVITY: particles leave the emitter at `speed` along `angle` (degrees, counter-clockwise
//    from +x) and accelerate by `gravity` plus radial and tangential accelerations;
//  - RADIUS: particles circle the emitter, travelling from a start radius to an end radius over
//    their life while turning `rotatePerSecond` degrees per second.
// Every "...Var" value is a symmetric random spread (value ± var) drawn from the engine's shared
// random generator. Sizes and colours run from their start to their end value over a
// particle's life. Position types: FREE particles stay where they were emitted in the world
// when the emitter moves; RELATIVE ones follow the emitter's parent; GROUPED ones move with the
// emitter itself.
class ParticleSystem : public Node {
public:
    enum class Mode : uint8_t { GRAVITY, RADIUS };
    enum class PositionType : uint8_t { FREE, RELATIVE, GROUPED };
    static constexpr float DURATION_INFINITY = -1.0f;
    static constexpr float START_SIZE_EQUAL_TO_END_SIZE = -1.0f;
    static constexpr float START_RADIUS_EQUAL_TO_END_RADIUS = -1.0f;

    // An empty system with room for `totalParticles`; autoreleased.
    static ParticleSystem* create(int totalParticles);
    // A short burst flying out in all directions (a small explosion); pass 0 for the preset's
    // own particle count.
    static ParticleSystem* createExplosion(int totalParticles = 0);
    // A slow, endless grey column rising from the emitter.
    static ParticleSystem* createSmoke(int totalParticles = 0);

    ~ParticleSystem() override;
    bool initWithTotalParticles(int totalParticles);

    // ---- life of the system ----
    void setDuration(float seconds) { _duration = seconds; }
    float getDuration() const { return _duration; }
    // Per second; 0 means totalParticles / life.
    void setEmissionRate(float rate) { _emissionRate = rate; }
    float getEmissionRate() const { return _emissionRate; }
    void setTotalParticles(int total);
    int getTotalParticles() const { return _totalParticles; }
    // Removed from the parent once the duration is over and the last particle has died.
    void setAutoRemoveOnFinish(bool remove) { _autoRemove = remove; }
    bool isAutoRemoveOnFinish() const { return _autoRemove; }
    void stopSystem();
    void resetSystem();
    bool isActive() const { return _active; }
    bool isFull() const { return static_cast<int>(_particles.size()) >= _totalParticles; }
    size_t getParticleCount() const { return _particles.size(); }

    // ---- emission ----
    void setEmitterMode(Mode mode) { _mode = mode; }
    Mode getEmitterMode() const { return _mode; }
    void setPositionType(PositionType type) { _positionType = type; }
    PositionType getPositionType() const { return _positionType; }
    void setSourcePosition(const Vec2& p) { _sourcePosition = p; }
    const Vec2& getSourcePosition() const { return _sourcePosition; }
    void setPosVar(const Vec2& v) { _posVar = v; }
    const Vec2& getPosVar() const { return _posVar; }
    void setLife(float v) { _life = v; }
    float getLife() const { return _life; }
    void setLifeVar(float v) { _lifeVar = v; }
    float getLifeVar() const { return _lifeVar; }
    void setAngle(float degrees) { _angle = degrees; }
    float getAngle() const { return _angle; }
    void setAngleVar(float degrees) { _angleVar = degrees; }
    float getAngleVar() const { return _angleVar; }

    // ---- gravity mode ----
    void setGravity(const Vec2& g) { _gravity = g; }
    const Vec2& getGravity() const { return _gravity; }
    void setSpeed(float v) { _speed = v; }
    float getSpeed() const { return _speed; }
    void setSpeedVar(float v) { _speedVar = v; }
    float getSpeedVar() const { return _speedVar; }
    void setRadialAccel(float v) { _radialAccel = v; }
    float getRadialAccel() const { return _radialAccel; }
    void setRadialAccelVar(float v) { _radialAccelVar = v; }
    void setTangentialAccel(float v) { _tangentialAccel = v; }
    float getTangentialAccel() const { return _tangentialAccel; }
    void setTangentialAccelVar(float v) { _tangentialAccelVar = v; }

    // ---- radius mode ----
    void setStartRadius(float v) { _startRadius = v; }
    float getStartRadius() const { return _startRadius; }
    void setStartRadiusVar(float v) { _startRadiusVar = v; }
    float getStartRadiusVar() const { return _startRadiusVar; }
    void setEndRadius(float v) { _endRadius = v; }
    float getEndRadius() const { return _endRadius; }
    void setEndRadiusVar(float v) { _endRadiusVar = v; }
    float getEndRadiusVar() const { return _endRadiusVar; }
    void setRotatePerSecond(float degrees) { _rotatePerSecond = degrees; }
    float getRotatePerSecond() const { return _rotatePerSecond; }
    void setRotatePerSecondVar(float degrees) { _rotatePerSecondVar = degrees; }

    // ---- looks ----
    void setStartSize(float v) { _startSize = v; }
    float getStartSize() const { return _startSize; }
    void setStartSizeVar(float v) { _startSizeVar = v; }
    void setEndSize(float v) { _endSize = v; }
    float getEndSize() const { return _endSize; }
    void setEndSizeVar(float v) { _endSizeVar = v; }
    void setStartSpin(float degrees) { _startSpin = degrees; }
    void setStartSpinVar(float degrees) { _startSpinVar = degrees; }
    void setEndSpin(float degrees) { _endSpin = degrees; }
    void setEndSpinVar(float degrees) { _endSpinVar = degrees; }
    void setStartColor(const Color4F& c) { _startColor = c; }
    const Color4F& getStartColor() const { return _startColor; }
    void setStartColorVar(const Color4F& c) { _startColorVar = c; }
    const Color4F& getStartColorVar() const { return _startColorVar; }
    void setEndColor(const Color4F& c) { _endColor = c; }
    const Color4F& getEndColor() const { return _endColor; }
    void setEndColorVar(const Color4F& c) { _endColorVar = c; }
    const Color4F& getEndColorVar() const { return _endColorVar; }
    // Null uses a soft round dot made in memory.
    void setTexture(Texture2D* texture);
    Texture2D* getTexture() const { return _texture; }
    void setBlendMode(BlendMode mode) { _blend = mode; }
    BlendMode getBlendMode() const { return _blend; }

    void update(float dt) override;
    void draw(Renderer* renderer, const AffineTransform& worldTransform) override;

    // The most particles one system keeps, whatever it asks for.
    static constexpr int MAX_PARTICLES = 16384;

private:
    struct Particle {
        Vec2 pos;   // gravity mode: offset from the emission point
        Vec2 start; // emission point (world, parent or node space by position type)
        Color4F color, deltaColor;
        float size, deltaSize;
        float rotation, deltaRotation;
        float timeToLive;
        // gravity mode: velocity; radius mode: the emission offset the circle is centred on
        Vec2 dir;
        float radialAccel, tangentialAccel;
        // radius mode
        float angle, degreesPerSecond, radius, deltaRadius;
    };
    void emit();
    Vec2 emissionOrigin() const;

    std::vector<Particle> _particles;
    int _totalParticles = 0;
    float _duration = DURATION_INFINITY;
    float _elapsed = 0.0f;
    float _emitCounter = 0.0f;
    float _emissionRate = 0.0f;
    bool _active = true;
    bool _autoRemove = false;
    bool _removed = false;

    Mode _mode = Mode::GRAVITY;
    PositionType _positionType = PositionType::FREE;
    Vec2 _sourcePosition;
    Vec2 _posVar;
    float _life = 1.0f, _lifeVar = 0.0f;
    float _angle = 90.0f, _angleVar = 0.0f;
    Vec2 _gravity;
    float _speed = 0.0f, _speedVar = 0.0f;
    float _radialAccel = 0.0f, _radialAccelVar = 0.0f;
    float _tangentialAccel = 0.0f, _tangentialAccelVar = 0.0f;
    float _startRadius = 0.0f, _startRadiusVar = 0.0f;
    float _endRadius = START_RADIUS_EQUAL_TO_END_RADIUS, _endRadiusVar = 0.0f;
    float _rotatePerSecond = 0.0f, _rotatePerSecondVar = 0.0f;
    float _startSize = 8.0f, _startSizeVar = 0.0f;
    float _endSize = START_SIZE_EQUAL_TO_END_SIZE, _endSizeVar = 0.0f;
    float _startSpin = 0.0f, _startSpinVar = 0.0f, _endSpin = 0.0f, _endSpinVar = 0.0f;
    Color4F _startColor{1, 1, 1, 1}, _startColorVar{0, 0, 0, 0};
    Color4F _endColor{1, 1, 1, 0}, _endColorVar{0, 0, 0, 0};
    Texture2D* _texture = nullptr; // one reference
    BlendMode _blend = BlendMode::Alpha;

    std::vector<Vertex> _scratchVertices;
    std::vector<uint16_t> _scratchIndices;
};

} // namespace engine
