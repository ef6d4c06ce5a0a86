// What both VideoPlayer back ends share: the controls and their events, and finding and
// opening the file. How the picture is decoded, timed and shown is the back end's
// (VideoPlayer.cpp on the desktop, VideoPlayerBrowser.cpp in the page).
#include "engine/ui/VideoPlayer.h"

#include "engine/platform/FileUtils.h"

#include <algorithm>
#include <cstdio>

namespace engine {

VideoPlayer* VideoPlayer::create() {
    return createNode<VideoPlayer>();
}

VideoPlayer::VideoPlayer() = default;

bool VideoPlayer::init() {
    return Widget::init();
}

void VideoPlayer::setFileName(const std::string& name) {
    if (_state == State::PLAYING || _state == State::PAUSED) unscheduleUpdate();
    _fileName = name;
    backendClose();
    _failed = false;
    _state = State::IDLE;
    _clock = 0.0;
    _hasFrame = false;
}

bool VideoPlayer::ensureOpen() {
    if (backendIsOpen()) return true;
    if (_failed) return false;
    std::string error = _fileName.empty() ? "no file name set" : "not found in the search paths";
    const std::string full =
        _fileName.empty() ? std::string() : FileUtils::shared().fullPathForFilename(_fileName);
    if (full.empty() || !backendOpen(full, error)) {
        // Once per file: a caller that keeps asking (a looping menu) does not flood the log.
        std::fprintf(stderr, "video: cannot play '%s': %s\n", _fileName.c_str(), error.c_str());
        _failed = true;
        return false;
    }
    return true;
}

void VideoPlayer::emit(EventType type) {
    retain(); // the callback may remove the player
    if (auto callback = _eventCallback) callback(this, type);
    release();
}

void VideoPlayer::play() {
    if (_state == State::PLAYING || !ensureOpen()) return;
    if (_state == State::COMPLETED || _state == State::STOPPED) {
        if (!rewind()) return;
        _clock = 0.0;
    }
    _state = State::PLAYING;
    backendPlay();
    scheduleUpdate();
    retain();
    emit(EventType::PLAYING);
    if (_state == State::PLAYING) advance(0.0); // the first frame shows at once
    release();
}

void VideoPlayer::pause() {
    if (_state != State::PLAYING) return;
    _state = State::PAUSED;
    backendPause();
    unscheduleUpdate();
    emit(EventType::PAUSED);
}

void VideoPlayer::resume() {
    if (_state == State::PAUSED) play();
}

void VideoPlayer::stop() {
    if (_state == State::IDLE || _state == State::STOPPED) return;
    _state = State::STOPPED;
    unscheduleUpdate();
    backendStop();
    _clock = 0.0;
    _hasFrame = false;
    emit(EventType::STOPPED);
}

void VideoPlayer::seekTo(float seconds) {
    if (!ensureOpen()) return;
    if (!backendSeek(std::max(0.0, static_cast<double>(seconds)))) return;
    // A finished player stays finished until play(); it only shows the new frame.
    if (_state == State::COMPLETED) _state = State::PAUSED;
    advance(0.0);
}

} // namespace engine
