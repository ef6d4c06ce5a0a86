#pragma once

#include "engine/audio/AudioBackend.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace engine {

// The sound device through OpenAL: OpenAL Soft on the desktop, the browser's Web Audio on the
// web. Sounds are decoded whole by SoundDecoder (the same samples on both) into OpenAL buffers;
// VOICES sources play the effects and one more loops the music. Fades are ramps of the music
// source's gain, advanced every frame by the director's scheduler while one runs.
class OpenAlAudioBackend : public IAudioBackend {
public:
    static constexpr int VOICES = 16;
    // Seconds on a clock that never jumps; the fades follow it.
    using Clock = std::function<double()>;

    // deviceName "": the system's default output. clock null: the steady wall clock.
    explicit OpenAlAudioBackend(std::string deviceName = "", Clock clock = nullptr);
    ~OpenAlAudioBackend() override;
    OpenAlAudioBackend(const OpenAlAudioBackend&) = delete;
    OpenAlAudioBackend& operator=(const OpenAlAudioBackend&) = delete;

    const char* name() const override { return "openal"; }
    bool open(std::string* error) override;
    void close() override;
    int loadEffect(const std::string& fullPath, std::string* error) override;
    void playEffect(int effect, float volume, float pan) override;
    void stopEffects() override;
    int loadMusic(const std::string& fullPath, std::string* error) override;
    void playMusic(int music, float volume, float fadeInSeconds) override;
    void setMusicVolume(float volume) override;
    void stopMusic(float fadeOutSeconds) override;

    // ---- what tests read ----
    // Brings the fade up to the clock's time; the scheduler calls it every frame of a fade.
    void advanceFade();
    // The music source's gain now (0 when nothing plays) and whether it is playing.
    float musicGain() const;
    bool isMusicPlaying() const;
    // Effect voices sounding now.
    int busyVoices() const;
    // Bytes of decoded samples held in buffers.
    size_t decodedBytes() const { return _decodedBytes; }

private:
    int load(const std::string& fullPath, std::vector<unsigned>& into, std::string* error);
    void startFade(float to, float seconds, bool stopAtEnd);
    void scheduleFade();
    void endFade();

    std::string _deviceName;
    Clock _clock;
    void* _device = nullptr;  // ALCdevice
    void* _context = nullptr; // ALCcontext
    std::vector<unsigned> _voices;
    std::vector<uint64_t> _voiceStarted; // play order, for stealing the oldest
    uint64_t _plays = 0;
    unsigned _musicSource = 0;
    std::vector<unsigned> _effects;
    std::vector<unsigned> _music;
    size_t _decodedBytes = 0;

    // The music's gain ramp: from `_fadeFrom` at `_fadeStart` to `_fadeTo` `_fadeSeconds` later.
    bool _fading = false;
    bool _stopAtFadeEnd = false;
    bool _fadeScheduled = false;
    double _fadeStart = 0.0;
    float _fadeSeconds = 0.0f;
    float _fadeFrom = 0.0f;
    float _fadeTo = 0.0f;
};

} // namespace engine
