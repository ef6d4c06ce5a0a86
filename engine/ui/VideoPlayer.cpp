// VideoPlayer on the desktop (and headless): our own decoder reads the file, and the frame that
// is due at the frame clock is converted onto a texture that the box draws.
#include "engine/ui/VideoPlayer.h"

#include "engine/platform/FileUtils.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/DrawColor.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace engine {

VideoPlayer::~VideoPlayer() {
    safeRelease(_texture);
}

Size VideoPlayer::getVideoSize() const {
    return Size(static_cast<float>(_decoder.width()), static_cast<float>(_decoder.height()));
}

// ---- the back end: our own decoder, onto a texture ----

bool VideoPlayer::backendIsOpen() const {
    return _decoder.isOpen();
}

bool VideoPlayer::backendOpen(const std::string& path, std::string& error) {
    return _decoder.open(path, error);
}

void VideoPlayer::backendClose() {
    _decoder.close();
    _nextTime = _lastTime = 0.0;
    _nextReady = _ended = false;
    safeRelease(_texture);
}

// The frame clock only runs in update(): playing and pausing need nothing more.
void VideoPlayer::backendPlay() {}

void VideoPlayer::backendPause() {}

void VideoPlayer::backendStop() {
    rewind();
}

bool VideoPlayer::backendSeek(double seconds) {
    if (!_decoder.seek(seconds)) {
        if (!rewind()) return false;
        _clock = 0.0;
    } else {
        _clock = seconds;
    }
    _nextReady = false;
    _ended = false;
    _lastTime = _clock;
    return true;
}

bool VideoPlayer::rewind() {
    _nextReady = false;
    _ended = false;
    _lastTime = 0.0;
    if (_decoder.seek(0.0)) return true;
    // Streams that cannot seek are read again from the start.
    std::string error;
    const std::string full = FileUtils::shared().fullPathForFilename(_fileName);
    if (!full.empty() && _decoder.open(full, error)) return true;
    std::fprintf(stderr, "video: cannot restart '%s': %s\n", _fileName.c_str(), error.c_str());
    _decoder.close();
    _failed = true;
    return false;
}

// ---- the frame clock ----

void VideoPlayer::update(float dt) {
    if (_state == State::PLAYING) advance(std::max(0.0f, dt));
}

void VideoPlayer::advance(double dt) {
    if (!_decoder.isOpen()) return;
    _clock += dt;
    // Two passes at most: the end of the stream and, when looping, the start again.
    for (int pass = 0; pass < 2; ++pass) {
        bool promoted = false;
        while (true) {
            if (!_nextReady) {
                if (_ended || !_decoder.decodeNext(_nextTime)) {
                    _ended = true;
                    break;
                }
                _nextReady = true;
            }
            if (_nextTime > _clock + 1e-9) break;
            _decoder.promote();
            _nextReady = false;
            _lastTime = _nextTime;
            promoted = true;
        }
        // Only the frame that is due is converted; the ones it replaced never were.
        if (promoted) showCurrentFrame();
        if (!_ended || _clock < _lastTime + _decoder.frameDuration()) return;
        if (_state != State::PLAYING) return;
        if (_looping) {
            _clock = 0.0;
            if (rewind()) continue;
        }
        _state = State::COMPLETED;
        unscheduleUpdate();
        emit(EventType::COMPLETED);
        return;
    }
}

void VideoPlayer::showCurrentFrame() {
    const int w = _decoder.width(), h = _decoder.height();
    if (w <= 0 || h <= 0) return;
    if (!_texture || _texture->getPixelsWide() != w || _texture->getPixelsHigh() != h) {
        std::vector<uint8_t> blank(static_cast<size_t>(w) * h * 4, 0);
        Texture2D* texture =
            Texture2D::createWithData(blank.data(), Texture2D::Format::RGBA8, w, h);
        if (!texture) return;
        texture->retain();
        safeRelease(_texture);
        _texture = texture;
    }
    uint8_t* pixels = _texture->editPixels();
    if (pixels && _decoder.convertCurrent(pixels)) _hasFrame = true;
}

// ---- drawing ----

void VideoPlayer::draw(Renderer* renderer, const AffineTransform& worldTransform) {
    if (!renderer || !_hasFrame || !_texture) return;
    const Size& box = getContentSize();
    if (box.width <= 0.0f || box.height <= 0.0f) return;
    float w = box.width, h = box.height;
    if (_keepAspect) {
        const float vw = static_cast<float>(_texture->getPixelsWide());
        const float vh = static_cast<float>(_texture->getPixelsHigh());
        const float k = std::min(box.width / vw, box.height / vh);
        w = vw * k;
        h = vh * k;
    }
    const float x0 = (box.width - w) * 0.5f, y0 = (box.height - h) * 0.5f;
    const Color4B color = displayedColor4B(*this);
    if (color.a == 0) return;
    // Texture rows run downwards: v = 0 is the picture's top.
    Vertex quad[4] = {
        {worldTransform.apply(Vec2(x0, y0)), color, Vec2(0.0f, 1.0f)},
        {worldTransform.apply(Vec2(x0 + w, y0)), color, Vec2(1.0f, 1.0f)},
        {worldTransform.apply(Vec2(x0, y0 + h)), color, Vec2(0.0f, 0.0f)},
        {worldTransform.apply(Vec2(x0 + w, y0 + h)), color, Vec2(1.0f, 0.0f)},
    };
    static const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    DrawState state;
    state.texture = _texture;
    renderer->submitTriangles(getGlobalZOrder(), state, quad, 4, indices, 6);
}

} // namespace engine
