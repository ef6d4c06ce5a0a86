#pragma once

#include "engine/actions/Action.h"
#include "engine/base/Math.h"

#include <cstdint>

namespace engine {

// Fades the node's own opacity to a value (rounded to the nearest level on the way).
class FadeTo : public ActionInterval {
public:
    static FadeTo* create(float duration, uint8_t opacity);
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    using ActionInterval::ActionInterval;
    uint8_t _from = 255, _to = 255;
};

// To full opacity.
class FadeIn : public FadeTo {
public:
    static FadeIn* create(float duration);

private:
    using FadeTo::FadeTo;
};

// To transparent.
class FadeOut : public FadeTo {
public:
    static FadeOut* create(float duration);

private:
    using FadeTo::FadeTo;
};

// Tints the node's own colour to a value.
class TintTo : public ActionInterval {
public:
    static TintTo* create(float duration, const Color3B& color);
    static TintTo* create(float duration, uint8_t r, uint8_t g, uint8_t b) {
        return create(duration, Color3B{r, g, b});
    }
    void startWithTarget(Node* target) override;
    void update(float t) override;

private:
    using ActionInterval::ActionInterval;
    Color3B _from, _to;
};

// Adds signed amounts to each channel (clamped to 0..255).
class TintBy : public ActionInterval {
public:
    static TintBy* create(float duration, int16_t dr, int16_t dg, int16_t db);
    void startWithTarget(Node* target) override;
    void update(float t) override;

private:
    using ActionInterval::ActionInterval;
    int16_t _dr = 0, _dg = 0, _db = 0;
    Color3B _from;
};

} // namespace engine
