// VideoPlayer in the browser: the page's own <video> element decodes and shows the file, laid
// over the canvas exactly where the player's box is drawn. The file comes from the virtual
// file system (the preloaded resources) as a blob, so the search paths find it as on the
// desktop. The picture is never a texture here: what the canvas draws over the box is under
// the video.
#include "engine/ui/VideoPlayer.h"

#include "engine/director/Director.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/DrawColor.h"

#include <emscripten.h>

#include <algorithm>
#include <cstdio>

namespace engine {

namespace {

// Returns the element's id, 0 when the file cannot be read.
EM_JS(int, videoCreate, (const char* path), {
    var bytes;
    try {
        bytes = FS.readFile(UTF8ToString(path));
    } catch (e) {
        return 0;
    }
    Module.zorvoVideos = Module.zorvoVideos || {next : 1};
    var id = Module.zorvoVideos.next++;
    var video = document.createElement('video');
    video.muted = true;
    video.playsInline = true;
    video.setAttribute('playsinline', "");
    video.preload = 'auto';
    video.style.cssText = 'position:fixed;display:none;pointer-events:none;z-index:1;';
    video.src = URL.createObjectURL(new Blob([bytes], {
        type:
            'video/mp4'
    }));
    document.body.appendChild(video);
    Module.zorvoVideos[id] = video;
    return id;
});

EM_JS(void, videoDestroy, (int id), {
    var video = Module.zorvoVideos && Module.zorvoVideos[id];
    if (!video) return;
    video.pause();
    URL.revokeObjectURL(video.src);
    video.remove();
    delete Module.zorvoVideos[id];
});

EM_JS(void, videoPlay, (int id, int loop), {
    var video = Module.zorvoVideos[id];
    video.loop = loop != 0;
    var started = video.play();
    if (started && started.catch)
        started.catch(function(e) { console.error('video: the browser would not play it: ' + e); });
});

EM_JS(void, videoPause, (int id), { Module.zorvoVideos[id].pause(); });

EM_JS(void, videoSeek, (int id, double seconds), {
    var video = Module.zorvoVideos[id];
    var end = isFinite(video.duration) ? video.duration : seconds;
    video.currentTime = Math.min(seconds, end);
});

EM_JS(double, videoTime, (int id), { return Module.zorvoVideos[id].currentTime; });
EM_JS(int, videoEnded, (int id), { return Module.zorvoVideos[id].ended ? 1 : 0; });
EM_JS(int, videoFailed, (int id), { return Module.zorvoVideos[id].error ? 1 : 0; });
EM_JS(int, videoReady, (int id), { return Module.zorvoVideos[id].readyState >= 2 ? 1 : 0; });
EM_JS(int, videoWidth, (int id), { return Module.zorvoVideos[id].videoWidth; });
EM_JS(int, videoHeight, (int id), { return Module.zorvoVideos[id].videoHeight; });

// The box as fractions of the canvas (left, top, width, height), placed over the canvas.
EM_JS(void, videoPlace,
      (int id, double left, double top, double width, double height, double opacity,
       int keepAspect),
      {
          var video = Module.zorvoVideos[id];
          var rect = Module.canvas.getBoundingClientRect();
          video.style.left = (rect.left + left * rect.width) + 'px';
          video.style.top = (rect.top + top * rect.height) + 'px';
          video.style.width = (width * rect.width) + 'px';
          video.style.height = (height * rect.height) + 'px';
          video.style.objectFit = keepAspect ? 'contain' : 'fill';
          video.style.opacity = String(opacity);
          video.style.display = 'block';
      });

EM_JS(void, videoHide, (int id), {
    var video = Module.zorvoVideos && Module.zorvoVideos[id];
    if (video) video.style.display = 'none';
});

} // namespace

VideoPlayer::~VideoPlayer() {
    if (_element) videoDestroy(_element);
    safeRelease(_texture);
}

Size VideoPlayer::getVideoSize() const {
    if (!_element) return Size(0.0f, 0.0f);
    return Size(static_cast<float>(videoWidth(_element)),
                static_cast<float>(videoHeight(_element)));
}

// ---- the back end: the page's element ----

bool VideoPlayer::backendIsOpen() const {
    return _element != 0;
}

// A file the virtual file system cannot read keeps the default error: not found.
bool VideoPlayer::backendOpen(const std::string& path, std::string& /*error*/) {
    _element = videoCreate(path.c_str());
    return _element != 0;
}

void VideoPlayer::backendClose() {
    if (_element) videoDestroy(_element);
    _element = 0;
}

void VideoPlayer::backendPlay() {
    videoPlay(_element, _looping ? 1 : 0);
}

void VideoPlayer::backendPause() {
    videoPause(_element);
}

void VideoPlayer::backendStop() {
    videoPause(_element);
    rewind();
    videoHide(_element);
}

bool VideoPlayer::backendSeek(double seconds) {
    _clock = seconds;
    videoSeek(_element, _clock);
    return true;
}

bool VideoPlayer::rewind() {
    if (!_element) return false;
    videoSeek(_element, 0.0);
    return true;
}

// ---- the frame clock: the element's ----

void VideoPlayer::update(float dt) {
    if (_state != State::PLAYING || !_element) return;
    // Not drawn since the last frame (hidden, or off the scene): the element goes out of sight.
    if (!_drawnSinceUpdate) videoHide(_element);
    _drawnSinceUpdate = false;
    if (videoFailed(_element)) {
        std::fprintf(stderr, "video: cannot play '%s': the browser cannot decode it\n",
                     _fileName.c_str());
        _failed = true;
        _state = State::IDLE;
        unscheduleUpdate();
        videoHide(_element);
        return;
    }
    _clock = videoTime(_element);
    _hasFrame = videoReady(_element) != 0;
    if (videoEnded(_element) && !_looping) {
        _state = State::COMPLETED;
        unscheduleUpdate();
        emit(EventType::COMPLETED);
    }
}

void VideoPlayer::advance(double /*dt*/) {}

void VideoPlayer::showCurrentFrame() {}

// ---- drawing: where the element goes ----

void VideoPlayer::draw(Renderer* renderer, const AffineTransform& worldTransform) {
    if (!renderer || !_element || _state == State::IDLE || _state == State::STOPPED) return;
    const Size& box = getContentSize();
    const Rect& view = renderer->frameView();
    if (box.width <= 0.0f || box.height <= 0.0f || view.size.width == 0.0f ||
        view.size.height == 0.0f)
        return;
    const Vec2 a = worldTransform.apply(Vec2(0.0f, 0.0f));
    const Vec2 b = worldTransform.apply(Vec2(box.width, box.height));
    const double left = (std::min(a.x, b.x) - view.origin.x) / view.size.width;
    const double right = (std::max(a.x, b.x) - view.origin.x) / view.size.width;
    const double bottom = (std::min(a.y, b.y) - view.origin.y) / view.size.height;
    const double top = (std::max(a.y, b.y) - view.origin.y) / view.size.height;
    const Color4B color = displayedColor4B(*this);
    videoPlace(_element, left, 1.0 - top, right - left, top - bottom, color.a / 255.0,
               _keepAspect ? 1 : 0);
    _drawnSinceUpdate = true;
}

} // namespace engine
