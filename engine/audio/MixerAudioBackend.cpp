#include "engine/audio/MixerAudioBackend.h"

#include "engine/audio/AudioEngine.h"

#include <algorithm>
#include <cmath>

#if defined(ZORVO_HAVE_MIXER)
#include <SDL.h>
#include <SDL_mixer.h>
#endif

namespace engine {

namespace {

#if defined(ZORVO_HAVE_MIXER)
int mixerVolume(float volume) {
    return static_cast<int>(std::lround(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME));
}

int milliseconds(float seconds) {
    return seconds > 0.0f ? static_cast<int>(std::lround(seconds * 1000.0f)) : 0;
}

void setError(std::string* error, const std::string& what) {
    if (error) *error = what;
}
#endif

} // namespace

MixerAudioBackend::~MixerAudioBackend() {
    close();
}

#if defined(ZORVO_HAVE_MIXER)

bool MixerAudioBackend::open(std::string* error) {
    if (_open) return true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        setError(error, SDL_GetError());
        return false;
    }
    // Ogg Vorbis is what we ship; a mixer built without it fails at the first load instead,
    // which still leaves the game running.
    Mix_Init(MIX_INIT_OGG);
    if (Mix_OpenAudio(OUTPUT_RATE, MIX_DEFAULT_FORMAT, 2, BUFFER_SAMPLES) != 0) {
        setError(error, Mix_GetError());
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    Mix_AllocateChannels(VOICES);
    _open = true;
    return true;
}

void MixerAudioBackend::close() {
    if (!_open) return;
    Mix_HaltChannel(-1);
    Mix_HaltMusic();
    for (Mix_Chunk* chunk : _effects) Mix_FreeChunk(chunk);
    for (Mix_Music* music : _music) Mix_FreeMusic(music);
    _effects.clear();
    _music.clear();
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    _open = false;
}

int MixerAudioBackend::loadEffect(const std::string& fullPath, std::string* error) {
    if (!_open) {
        setError(error, "no audio device");
        return -1;
    }
    Mix_Chunk* chunk = Mix_LoadWAV(fullPath.c_str());
    if (!chunk) {
        setError(error, Mix_GetError());
        return -1;
    }
    _effects.push_back(chunk);
    return static_cast<int>(_effects.size() - 1);
}

void MixerAudioBackend::playEffect(int effect, float volume, float pan) {
    if (!_open || effect < 0 || effect >= static_cast<int>(_effects.size())) return;
    int voice = Mix_GroupAvailable(-1);
    if (voice < 0) voice = Mix_GroupOldest(-1);
    if (voice < 0) return;
    // Volume and panning belong to the voice, so they are set before it starts, never on a
    // voice already sounding.
    Mix_HaltChannel(voice);
    Mix_Volume(voice, mixerVolume(volume));
    const float p = std::clamp(pan, -1.0f, 1.0f);
    const auto left = static_cast<Uint8>(std::lround(255.0f * std::min(1.0f, 1.0f - p)));
    const auto right = static_cast<Uint8>(std::lround(255.0f * std::min(1.0f, 1.0f + p)));
    // Both at 255 removes the panning effect from the voice altogether.
    Mix_SetPanning(voice, left, right);
    Mix_PlayChannel(voice, _effects[static_cast<size_t>(effect)], 0);
}

void MixerAudioBackend::stopEffects() {
    if (_open) Mix_HaltChannel(-1);
}

int MixerAudioBackend::loadMusic(const std::string& fullPath, std::string* error) {
    if (!_open) {
        setError(error, "no audio device");
        return -1;
    }
    Mix_Music* music = Mix_LoadMUS(fullPath.c_str());
    if (!music) {
        setError(error, Mix_GetError());
        return -1;
    }
    _music.push_back(music);
    return static_cast<int>(_music.size() - 1);
}

void MixerAudioBackend::playMusic(int music, float volume, float fadeInSeconds) {
    if (!_open || music < 0 || music >= static_cast<int>(_music.size())) return;
    // Starting a stream while another fades out would wait for the fade on this thread; the
    // old one is cut instead.
    Mix_HaltMusic();
    Mix_VolumeMusic(mixerVolume(volume));
    Mix_FadeInMusic(_music[static_cast<size_t>(music)], -1, milliseconds(fadeInSeconds));
}

void MixerAudioBackend::setMusicVolume(float volume) {
    if (_open) Mix_VolumeMusic(mixerVolume(volume));
}

void MixerAudioBackend::stopMusic(float fadeOutSeconds) {
    if (!_open || !Mix_PlayingMusic()) return;
    const int ms = milliseconds(fadeOutSeconds);
    if (ms == 0 || Mix_FadeOutMusic(ms) == 0) Mix_HaltMusic();
}

void MixerAudioBackend::pauseAll() {
    if (!_open) return;
    Mix_Pause(-1);
    Mix_PauseMusic();
}

void MixerAudioBackend::resumeAll() {
    if (!_open) return;
    Mix_Resume(-1);
    Mix_ResumeMusic();
}

#else // built without SDL2_mixer: no device, ever.

bool MixerAudioBackend::open(std::string* error) {
    if (error) *error = "built without SDL2_mixer";
    return false;
}
void MixerAudioBackend::close() {}
int MixerAudioBackend::loadEffect(const std::string&, std::string* error) {
    if (error) *error = "built without SDL2_mixer";
    return -1;
}
void MixerAudioBackend::playEffect(int, float, float) {}
void MixerAudioBackend::stopEffects() {}
int MixerAudioBackend::loadMusic(const std::string&, std::string* error) {
    if (error) *error = "built without SDL2_mixer";
    return -1;
}
void MixerAudioBackend::playMusic(int, float, float) {}
void MixerAudioBackend::setMusicVolume(float) {}
void MixerAudioBackend::stopMusic(float) {}
void MixerAudioBackend::pauseAll() {}
void MixerAudioBackend::resumeAll() {}

#endif

// The shared engine plays on the device, so it lives with the device's back end: programs that
// never play a sound (the server) link neither.
AudioEngine& AudioEngine::shared() {
    static AudioEngine* engine = new AudioEngine(std::make_unique<MixerAudioBackend>());
    return *engine;
}

} // namespace engine
