#pragma once

#include "engine/audio/AudioBackend.h"

#include <set>
#include <string>
#include <vector>

namespace engine {

// A backend without a device: it remembers every call so tests can read back what would have
// been heard, and it can be told to fail opening or loading.
class RecordingAudioBackend : public IAudioBackend {
public:
    enum class Kind {
        PLAY_EFFECT,
        STOP_EFFECTS,
        PLAY_MUSIC,
        MUSIC_VOLUME,
        STOP_MUSIC,
        PAUSE,
        RESUME
    };

    struct Call {
        Kind kind;
        // The file of the effect or music played (empty for the other kinds).
        std::string path;
        float volume = 0.0f;
        float pan = 0.0f;
        // Fade-in or fade-out seconds.
        float fade = 0.0f;
    };

    const char* name() const override { return "recording"; }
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

    // ---- what a test sets ----
    // Non-empty: open() fails with this reason.
    std::string openFailure;
    // Files whose load fails.
    std::set<std::string> unreadable;

    // ---- what a test reads ----
    std::vector<Call> calls;
    int openAttempts = 0;
    int closes = 0;
    int loads = 0;
    bool isOpen() const { return _open; }
    // The plays of effects only, in order.
    std::vector<Call> effectPlays() const;
    // The number of effect plays of one file (matched by the end of its path).
    int playsOf(const std::string& fileSuffix) const;
    void clearCalls() { calls.clear(); }

private:
    bool _open = false;
    std::vector<std::string> _effects;
    std::vector<std::string> _music;
};

} // namespace engine
