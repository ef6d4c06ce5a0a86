#pragma once

#include "engine/audio/AudioBackend.h"

#include <vector>

struct Mix_Chunk;
struct _Mix_Music;

namespace engine {

// The sound device through SDL2's audio and SDL2_mixer: a 44.1 kHz stereo output with
// VOICES effect voices and the mixer's music stream. Without SDL2_mixer at build time every
// open fails, so the game runs silent.
class MixerAudioBackend : public IAudioBackend {
public:
    static constexpr int OUTPUT_RATE = 44100;
    static constexpr int VOICES = 16;
    // Samples per device buffer: about 23 ms, short enough that a tap is heard with the touch.
    static constexpr int BUFFER_SAMPLES = 1024;

    MixerAudioBackend() = default;
    ~MixerAudioBackend() override;
    MixerAudioBackend(const MixerAudioBackend&) = delete;
    MixerAudioBackend& operator=(const MixerAudioBackend&) = delete;

    const char* name() const override { return "mixer"; }
    bool open(std::string* error) override;
    void close() override;
    int loadEffect(const std::string& fullPath, std::string* error) override;
    void playEffect(int effect, float volume, float pan) override;
    void stopEffects() override;
    int loadMusic(const std::string& fullPath, std::string* error) override;
    void playMusic(int music, float volume, float fadeInSeconds) override;
    void setMusicVolume(float volume) override;
    void stopMusic(float fadeOutSeconds) override;
    void pauseAll() override;
    void resumeAll() override;

private:
    bool _open = false;
    std::vector<Mix_Chunk*> _effects;
    std::vector<_Mix_Music*> _music;
};

} // namespace engine
