#pragma once

#include "engine/audio/AudioBackend.h"

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

namespace engine {

// Sound effects and one music stream over a backend (the OpenAL device in the game, a
// recording backend in tests). Sounds are named like any resource and found through the search
// paths; each is decoded once, on first use.
//
// The device is opened lazily by the first sound that would be heard, so nothing opens it while
// every volume is 0, and a headless run calls disable() so that nothing ever does. When the
// device cannot be opened the engine says so in one line on stderr and stays silent from then on;
// the game runs on. A missing or unreadable file is reported once and then skipped.
//
// Main thread only.
class AudioEngine {
public:
    // Seconds on a clock that never jumps; used for the rate limits.
    using Clock = std::function<double()>;

    static constexpr float DEFAULT_FADE = 0.6f;
    // An effect quieter than this (after volume, distance and gain) is not worth a voice.
    static constexpr float AUDIBLE_GAIN = 0.01f;

    // The game's engine over the OpenAL device. Created on first use and never destroyed:
    // call close() before the process ends.
    static AudioEngine& shared();

    // clock null: the steady wall clock.
    explicit AudioEngine(std::unique_ptr<IAudioBackend> backend, Clock clock = nullptr);
    ~AudioEngine();
    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;

    // ---- the device ----
    // Opens the device unless disabled or already failed; true when sound can be heard.
    bool open();
    // Stops everything (the music track is forgotten), frees every decoded sound and releases
    // the device. A later sound opens it again (and a device that failed before is tried again).
    void close();
    // Silence for good: closes the device and never opens it again (the headless mode).
    void disable();
    bool isDisabled() const { return _disabled; }
    bool isOpen() const { return _open; }
    // The device could not be opened; everything is silent until close().
    bool hasFailed() const { return _failed; }

    // ---- volumes, 0..1; values outside are clamped, NaN is ignored ----
    void setEffectsVolume(float volume);
    float getEffectsVolume() const { return _effectsVolume; }
    // At 0 the music stream stops; the track asked for starts again when the volume rises.
    void setMusicVolume(float volume);
    float getMusicVolume() const { return _musicVolume; }

    // ---- effects ----
    // The effect plays at most once per `seconds`: calls in between are dropped, so a burst of
    // the same event is heard once. 0 removes the limit.
    void setMinimumInterval(const std::string& name, double seconds);
    // Plays an effect once at effects volume × gain (gain 0..1), panned -1 (left) .. 1 (right).
    // True when it was handed to the device; false when silent, inaudible, rate-limited or
    // unreadable.
    bool playEffect(const std::string& name, float gain = 1.0f, float pan = 0.0f);
    // Decodes an effect ahead of its first use; false when it cannot be.
    bool preloadEffect(const std::string& name);
    void stopEffects();

    // ---- music ----
    // Loops a track, fading it in; asking for the track already playing changes nothing.
    // False when it cannot be heard now (silent, volume 0, unreadable); the track is remembered
    // either way, so raising the music volume from 0 starts it.
    bool playMusic(const std::string& name, float fadeInSeconds = DEFAULT_FADE);
    void stopMusic(float fadeOutSeconds = DEFAULT_FADE);
    // The track asked for last ("" after stopMusic), whether or not it is audible.
    const std::string& getMusic() const { return _music; }
    bool isMusicPlaying() const { return _musicPlaying; }

    IAudioBackend* getBackend() const { return _backend.get(); }

private:
    // Opens on demand; false when the engine is silent.
    bool ready();
    // The backend handle of a sound, loading and caching it (-1, reported once, on failure).
    int handleFor(const std::string& name, bool music);
    void startMusic(float fadeInSeconds);

    std::unique_ptr<IAudioBackend> _backend;
    Clock _clock;
    bool _open = false;
    bool _failed = false;
    bool _disabled = false;
    float _effectsVolume = 1.0f;
    float _musicVolume = 1.0f;
    std::string _music;
    bool _musicPlaying = false;
    std::unordered_map<std::string, int> _effectHandles;
    std::unordered_map<std::string, int> _musicHandles;
    std::unordered_map<std::string, double> _minimumInterval;
    std::unordered_map<std::string, double> _lastPlayed;
};

} // namespace engine
