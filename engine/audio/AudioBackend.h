#pragma once

#include <string>

namespace engine {

// What the audio engine needs of a sound device: open and close it, decode sound files, play
// short effects on free voices and one looping music stream. The engine keeps every rule (volumes,
// rate limits, caching, silence after a failure); a backend only does what it is told, so a
// recording backend can stand in for the device in tests.
//
// Handles are small non-negative numbers a backend hands out from a load; -1 means the load
// failed. Every handle is void after close().
class IAudioBackend {
public:
    virtual ~IAudioBackend() = default;

    // A short name for messages ("openal", "recording").
    virtual const char* name() const = 0;

    // Opens the device. False (with *error saying why) when there is none to be had.
    virtual bool open(std::string* error) = 0;
    // Stops everything, frees every loaded sound and releases the device. Safe when not open.
    virtual void close() = 0;

    // Decodes a whole effect into memory; -1 (with *error) when the file cannot be read.
    virtual int loadEffect(const std::string& fullPath, std::string* error) = 0;
    // Plays an effect once on a free voice (stealing the oldest when all are busy). volume is
    // 0..1, pan -1 (left) .. 1 (right).
    virtual void playEffect(int effect, float volume, float pan) = 0;
    // Silences every effect voice at once.
    virtual void stopEffects() = 0;

    // Prepares a music track; -1 (with *error) on failure.
    virtual int loadMusic(const std::string& fullPath, std::string* error) = 0;
    // Starts the stream, looping forever, fading in over fadeInSeconds; any other stream stops
    // at once.
    virtual void playMusic(int music, float volume, float fadeInSeconds) = 0;
    virtual void setMusicVolume(float volume) = 0;
    // Fades the stream out (0: stops at once). Nothing when no stream plays.
    virtual void stopMusic(float fadeOutSeconds) = 0;
};

} // namespace engine
