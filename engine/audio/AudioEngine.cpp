/*
 * Decides which sound requests reach the backend and which are dropped. An effect must pass the
 * pause, loudness and rate checks before the device is opened and its file is loaded, so a request
 * dropped there costs neither. The name of the wanted track is held in _music apart from
 * _musicPlaying, which lets setMusicVolume() or resume() start a track that could not be heard
 * when it was asked for. Handles are cached by name and hold only while the device stays open.
 */
#include "engine/audio/AudioEngine.h"

#include "engine/platform/Clock.h"
#include "engine/platform/FileUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace engine {

namespace {

// NaN keeps what was there; everything else lands in 0..1.
bool clampVolume(float value, float& out) {
    if (std::isnan(value)) return false;
    out = std::clamp(value, 0.0f, 1.0f);
    return true;
}

// A play exactly one interval after the last is allowed, even when the clock's sum of frame
// times lands a hair short of it.
constexpr double CLOCK_SLACK = 1e-6;

} // namespace

AudioEngine::AudioEngine(std::unique_ptr<IAudioBackend> backend, Clock clock)
    : _backend(std::move(backend)), _clock(std::move(clock)) {
    if (!_clock) _clock = [] { return clock::wallSeconds(); };
}

AudioEngine::~AudioEngine() {
    close();
}

// ---- the device ----

bool AudioEngine::open() {
    if (_open) return true;
    if (_disabled || _failed || !_backend) return false;
    std::string error;
    if (!_backend->open(&error)) {
        _failed = true;
        std::fprintf(stderr, "audio: no sound device (%s); running silent\n",
                     error.empty() ? "unknown reason" : error.c_str());
        return false;
    }
    _open = true;
    return true;
}

void AudioEngine::close() {
    if (_backend && _open) _backend->close();
    _open = false;
    _failed = false;
    _musicPlaying = false;
    _music.clear();
    // The shown backends number their sounds afresh after a close, so a handle kept across it
    // could name a different sound.
    _effectHandles.clear();
    _musicHandles.clear();
}

void AudioEngine::disable() {
    // open() answers true while _open is set, before it looks at _disabled, so the flag alone
    // would not silence a device already open.
    close();
    _disabled = true;
}

bool AudioEngine::ready() {
    return _open || open();
}

int AudioEngine::handleFor(const std::string& name, bool music) {
    // Effects and music are numbered separately in the backend: handle 0 can be valid in both
    // lists and mean two different files.
    auto& cache = music ? _musicHandles : _effectHandles;
    if (auto it = cache.find(name); it != cache.end()) return it->second;
    int handle = -1;
    const std::string path = FileUtils::shared().fullPathForFilename(name);
    if (path.empty()) {
        std::fprintf(stderr, "audio: no sound file '%s'\n", name.c_str());
    } else {
        std::string error;
        handle = music ? _backend->loadMusic(path, &error) : _backend->loadEffect(path, &error);
        if (handle < 0)
            std::fprintf(stderr, "audio: cannot load '%s': %s\n", name.c_str(), error.c_str());
    }
    // A failure is remembered too: the file is not looked for again until the device reopens.
    cache[name] = handle;
    return handle;
}

// ---- volumes ----

void AudioEngine::setEffectsVolume(float volume) {
    clampVolume(volume, _effectsVolume);
}

void AudioEngine::setMusicVolume(float volume) {
    if (!clampVolume(volume, _musicVolume)) return;
    if (_musicVolume <= 0.0f) {
        // Only the stream ends here. _music keeps its name, so a later rise above 0 reaches
        // startMusic() below.
        if (_musicPlaying) _backend->stopMusic(0.0f);
        _musicPlaying = false;
    } else if (_musicPlaying) {
        _backend->setMusicVolume(_musicVolume);
    } else if (!_music.empty()) {
        startMusic(DEFAULT_FADE);
    }
}

// ---- effects ----

void AudioEngine::setMinimumInterval(const std::string& name, double seconds) {
    if (seconds > 0.0)
        _minimumInterval[name] = seconds;
    else
        _minimumInterval.erase(name);
}

bool AudioEngine::playEffect(const std::string& name, float gain, float pan) {
    if (_paused || std::isnan(gain)) return false;
    // Gain can only lower the effects volume, never raise it. With a volume of 0.5 and a gain of
    // 0.01 the result is 0.005, which is under AUDIBLE_GAIN, and the call is dropped.
    const float volume = _effectsVolume * std::clamp(gain, 0.0f, 1.0f);
    if (volume < AUDIBLE_GAIN) return false;

    const double now = _clock();
    if (auto limit = _minimumInterval.find(name); limit != _minimumInterval.end()) {
        auto last = _lastPlayed.find(name);
        // With a limit of 0.1 and a last play at 2.0, a call at 2.05 is dropped and one at 2.1
        // passes. An effect not played before has no entry and passes.
        if (last != _lastPlayed.end() && now - last->second + CLOCK_SLACK < limit->second)
            return false;
    }
    if (!ready()) return false;
    const int handle = handleFor(name, false);
    if (handle < 0) return false;

    _backend->playEffect(handle, volume, std::isnan(pan) ? 0.0f : std::clamp(pan, -1.0f, 1.0f));
    // Stamped only once the effect has gone to the backend, so dropped or failed calls do not push
    // the next allowed play further away.
    _lastPlayed[name] = now;
    return true;
}

bool AudioEngine::preloadEffect(const std::string& name) {
    return ready() && handleFor(name, false) >= 0;
}

void AudioEngine::stopEffects() {
    if (_open) _backend->stopEffects();
}

// ---- music ----

bool AudioEngine::playMusic(const std::string& name, float fadeInSeconds) {
    if (name == _music && _musicPlaying) return true;
    _music = name;
    if (_musicPlaying) {
        _backend->stopMusic(0.0f);
        _musicPlaying = false;
    }
    if (name.empty() || _musicVolume <= 0.0f) return false;
    startMusic(fadeInSeconds);
    return _musicPlaying;
}

void AudioEngine::startMusic(float fadeInSeconds) {
    // Leaving early keeps _music set and _musicPlaying false, the state resume() looks for.
    if (_paused || !ready()) return;
    const int handle = handleFor(_music, true);
    if (handle < 0) return;
    _backend->playMusic(handle, _musicVolume, fadeInSeconds);
    _musicPlaying = true;
}

void AudioEngine::pause() {
    if (_paused) return;
    _paused = true;
    if (_open) _backend->pauseAll();
}

void AudioEngine::resume() {
    if (!_paused) return;
    _paused = false;
    if (_open) _backend->resumeAll();
    // This is for a track asked for during the pause. One that was already playing still has
    // _musicPlaying set and is left to resumeAll().
    if (!_musicPlaying && !_music.empty() && _musicVolume > 0.0f) startMusic(DEFAULT_FADE);
}

void AudioEngine::stopMusic(float fadeOutSeconds) {
    // Without this, the next volume change or resume() would start the track again.
    _music.clear();
    if (_musicPlaying) _backend->stopMusic(fadeOutSeconds);
    _musicPlaying = false;
}

} // namespace engine
