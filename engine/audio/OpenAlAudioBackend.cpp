/*
 * Plays sounds through OpenAL sources and buffers. load() decodes a file into a buffer and returns
 * its index, and playEffect() and playMusic() use that index to attach the buffer to a source.
 * Effects share a pool of voices, while music has one looping source whose gain the fade code
 * moves. A fade is a straight line between two gains over clock time: startFade() sets it up, a
 * scheduled callback runs advanceFade(), and endFade() removes the callback. A non-null _context
 * is what marks the device as open.
 */
#include "engine/audio/OpenAlAudioBackend.h"

#include "engine/audio/AudioEngine.h"
#include "engine/audio/SoundDecoder.h"
#include "engine/director/Director.h"
#include "engine/director/Scheduler.h"
#include "engine/platform/Clock.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace engine {

namespace {

constexpr const char* FADE_KEY = "engine.audio.fade";

void setError(std::string* error, const std::string& what) {
    if (error) *error = what;
}

ALCdevice* asDevice(void* p) {
    return static_cast<ALCdevice*>(p);
}
ALCcontext* asContext(void* p) {
    return static_cast<ALCcontext*>(p);
}

} // namespace

OpenAlAudioBackend::OpenAlAudioBackend(std::string deviceName, Clock clock)
    : _deviceName(std::move(deviceName)), _clock(std::move(clock)) {
    if (!_clock) _clock = [] { return clock::wallSeconds(); };
}

OpenAlAudioBackend::~OpenAlAudioBackend() {
    close();
}

bool OpenAlAudioBackend::open(std::string* error) {
    if (_context) return true;
    // A missing device is reported once by the audio engine; OpenAL's own error lines about it
    // are left out unless asked for.
    setenv("ALSOFT_LOGLEVEL", "0", 0);
    ALCdevice* device = alcOpenDevice(_deviceName.empty() ? nullptr : _deviceName.c_str());
    if (!device) {
        setError(error, _deviceName.empty() ? "no OpenAL output device"
                                            : "no OpenAL output device '" + _deviceName + "'");
        return false;
    }
    ALCcontext* context = alcCreateContext(device, nullptr);
    if (!context || !alcMakeContextCurrent(context)) {
        // The context goes first, because OpenAL does not close a device that still has one.
        if (context) alcDestroyContext(context);
        alcCloseDevice(device);
        setError(error, "the OpenAL device refused a context");
        return false;
    }
    // Stored before the sources are made, so that close() can release both if making them fails.
    _device = device;
    _context = context;
    // OpenAL keeps an error until it is read. Reading it here means the check below sees only what
    // alGenSources() did.
    alGetError();
    // One source more than the voices: with VOICES at 16 there are 17, of which 0 to 15 play
    // effects and the last, 16, becomes the music source.
    std::vector<ALuint> sources(VOICES + 1, 0);
    alGenSources(static_cast<ALsizei>(sources.size()), sources.data());
    if (alGetError() != AL_NO_ERROR) {
        close();
        setError(error, "the OpenAL device has too few voices");
        return false;
    }
    _musicSource = sources.back();
    sources.pop_back();
    _voices.assign(sources.begin(), sources.end());
    _voiceStarted.assign(_voices.size(), 0);
    // Every source plays at the listener's place; pan alone moves an effect left or right, and
    // nothing fades with distance.
    for (ALuint source : sources) {
        alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
        alSourcef(source, AL_ROLLOFF_FACTOR, 0.0f);
    }
    alSourcei(_musicSource, AL_SOURCE_RELATIVE, AL_TRUE);
    alSourcef(_musicSource, AL_ROLLOFF_FACTOR, 0.0f);
    alSourcei(_musicSource, AL_LOOPING, AL_TRUE);
    return true;
}

void OpenAlAudioBackend::close() {
    // The scheduled callback captures this object, so it has to be gone before the object or its
    // sources are.
    endFade();
    if (!_context) return;
    std::vector<ALuint> sources(_voices.begin(), _voices.end());
    sources.push_back(_musicSource);
    for (ALuint source : sources) {
        alSourceStop(source);
        // A buffer cannot be deleted while a source still holds it, so each source lets go of its
        // buffer first.
        alSourcei(source, AL_BUFFER, 0);
    }
    alDeleteSources(static_cast<ALsizei>(sources.size()), sources.data());
    if (!_effects.empty()) alDeleteBuffers(static_cast<ALsizei>(_effects.size()), _effects.data());
    if (!_music.empty()) alDeleteBuffers(static_cast<ALsizei>(_music.size()), _music.data());
    _voices.clear();
    _voiceStarted.clear();
    _effects.clear();
    _music.clear();
    _musicSource = 0;
    _decodedBytes = 0;
    // The context must stop being current before it is destroyed, and must be destroyed before its
    // device is closed.
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(asContext(_context));
    alcCloseDevice(asDevice(_device));
    _context = nullptr;
    _device = nullptr;
}

// Shared by effects and music, which differ only in the list that receives the buffer. A failure
// adds nothing to the list or to _decodedBytes, so indexes have no gaps: after two good loads and
// a failed one, the next good load returns 2.
int OpenAlAudioBackend::load(const std::string& fullPath, std::vector<unsigned>& into,
                             std::string* error) {
    if (!_context) {
        setError(error, "no audio device");
        return -1;
    }
    DecodedSound sound;
    if (!SoundDecoder::decodeFile(fullPath, sound, error)) return -1;
    alGetError();
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    // OpenAL copies the samples into the buffer, so the decoded sound may go away when this method
    // returns.
    alBufferData(buffer, sound.channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16,
                 sound.samples.data(), static_cast<ALsizei>(sound.bytes()), sound.sampleRate);
    if (alGetError() != AL_NO_ERROR) {
        alDeleteBuffers(1, &buffer);
        setError(error, "the OpenAL device refused the samples");
        return -1;
    }
    _decodedBytes += sound.bytes();
    into.push_back(buffer);
    return static_cast<int>(into.size() - 1);
}

int OpenAlAudioBackend::loadEffect(const std::string& fullPath, std::string* error) {
    return load(fullPath, _effects, error);
}

int OpenAlAudioBackend::loadMusic(const std::string& fullPath, std::string* error) {
    return load(fullPath, _music, error);
}

void OpenAlAudioBackend::playEffect(int effect, float volume, float pan) {
    if (!_context || effect < 0 || effect >= static_cast<int>(_effects.size())) return;
    // A free voice, or else the one that started longest ago.
    size_t voice = 0;
    // A voice that is not playing ends the search at once, including one never used. If all are
    // busy, the lowest start number wins: with starts of 7, 4 and 9 the choice moves from voice 0
    // to voice 1 and stays there, so the sound numbered 4 is cut.
    for (size_t i = 0; i < _voices.size(); ++i) {
        ALint state = AL_STOPPED;
        alGetSourcei(_voices[i], AL_SOURCE_STATE, &state);
        if (state != AL_PLAYING) {
            voice = i;
            break;
        }
        if (_voiceStarted[i] < _voiceStarted[voice]) voice = i;
    }
    const ALuint source = _voices[voice];
    // OpenAL refuses a new buffer on a source that is still playing, so a stolen voice must be
    // stopped first.
    alSourceStop(source);
    alSourcei(source, AL_BUFFER, static_cast<ALint>(_effects[static_cast<size_t>(effect)]));
    alSourcef(source, AL_GAIN, std::clamp(volume, 0.0f, 1.0f));
    // A point on the unit circle in front of the listener: -1 full left, 1 full right. A mono
    // sound pans by it; stereo sounds play as they are.
    const float p = std::clamp(pan, -1.0f, 1.0f);
    // A pan of 0.6 gives the point (0.6, 0, -0.8), which is still at distance 1. The clamp above
    // keeps the value under the root from going negative.
    alSource3f(source, AL_POSITION, p, 0.0f, -std::sqrt(1.0f - p * p));
    alSourcePlay(source);
    // Counting up before storing makes the first play 1, above the 0 that marks an unused voice.
    _voiceStarted[voice] = ++_plays;
}

void OpenAlAudioBackend::stopEffects() {
    for (ALuint source : _voices) alSourceStop(source);
}

int OpenAlAudioBackend::busyVoices() const {
    int busy = 0;
    for (ALuint source : _voices) {
        ALint state = AL_STOPPED;
        alGetSourcei(source, AL_SOURCE_STATE, &state);
        busy += state == AL_PLAYING;
    }
    return busy;
}

void OpenAlAudioBackend::playMusic(int music, float volume, float fadeInSeconds) {
    if (!_context || music < 0 || music >= static_cast<int>(_music.size())) return;
    // Any other stream is cut at once, not faded.
    alSourceStop(_musicSource);
    // A fade-out still running would otherwise reach its end and stop the new track.
    endFade();
    alSourcei(_musicSource, AL_BUFFER, static_cast<ALint>(_music[static_cast<size_t>(music)]));
    const float target = std::clamp(volume, 0.0f, 1.0f);
    // The gain is set before the source starts, so a faded-in track is not heard at the previous
    // gain first. startFade() then reads this 0 back as its starting point.
    alSourcef(_musicSource, AL_GAIN, fadeInSeconds > 0.0f ? 0.0f : target);
    alSourcePlay(_musicSource);
    if (fadeInSeconds > 0.0f) startFade(target, fadeInSeconds, false);
}

void OpenAlAudioBackend::setMusicVolume(float volume) {
    if (!_context) return;
    const float v = std::clamp(volume, 0.0f, 1.0f);
    if (_fading && !_stopAtFadeEnd) {
        // A fade-in heads for the new volume instead.
        advanceFade();
        _fadeTo = v;
        return;
    }
    // During a fade-out the gain is left alone, so a new volume does not bring the leaving track
    // back up.
    if (!_fading) alSourcef(_musicSource, AL_GAIN, v);
}

void OpenAlAudioBackend::stopMusic(float fadeOutSeconds) {
    if (!_context || !isMusicPlaying()) return;
    if (fadeOutSeconds <= 0.0f) {
        endFade();
        alSourceStop(_musicSource);
        return;
    }
    // Brings a fade-in under way up to the present, so the fade-out starts from the gain it should
    // have by now.
    advanceFade();
    startFade(0.0f, fadeOutSeconds, true);
}

void OpenAlAudioBackend::startFade(float to, float seconds, bool stopAtEnd) {
    ALfloat gain = 0.0f;
    // Starting from the source's own gain rather than a remembered volume avoids a jump when one
    // fade replaces another.
    alGetSourcef(_musicSource, AL_GAIN, &gain);
    _fadeFrom = gain;
    _fadeTo = to;
    _fadeStart = _clock();
    _fadeSeconds = seconds;
    _stopAtFadeEnd = stopAtEnd;
    _fading = true;
    scheduleFade();
}

void OpenAlAudioBackend::scheduleFade() {
    _fadeScheduled = true;
    // The repeat has no end of its own; endFade() takes it off using the same key.
    Director::getInstance()->getScheduler()->schedule([this](float) { advanceFade(); }, nullptr,
                                                      0.0f, Scheduler::REPEAT_FOREVER, 0.0f, false,
                                                      FADE_KEY);
}

void OpenAlAudioBackend::advanceFade() {
    if (!_fading || !_context) return;
    // From 0 to 0.8 over 2 seconds, half a second in gives t = 0.25 and a gain of 0.2. The lower
    // bound on the length avoids dividing by zero, and the clamp keeps a late frame from
    // overshooting the target.
    const double t = (_clock() - _fadeStart) / std::max(1e-3f, _fadeSeconds);
    const float k = static_cast<float>(std::clamp(t, 0.0, 1.0));
    alSourcef(_musicSource, AL_GAIN, _fadeFrom + (_fadeTo - _fadeFrom) * k);
    if (k < 1.0f) return;
    // A finished fade-out stops the source, while a finished fade-in leaves it playing at the
    // target gain.
    if (_stopAtFadeEnd) alSourceStop(_musicSource);
    endFade();
}

void OpenAlAudioBackend::endFade() {
    // The schedule holds this backend: it goes with the fade.
    if (_fadeScheduled) Director::getInstance()->getScheduler()->unschedule(FADE_KEY, nullptr);
    _fadeScheduled = false;
    _fading = false;
}

float OpenAlAudioBackend::musicGain() const {
    if (!_context || !isMusicPlaying()) return 0.0f;
    ALfloat gain = 0.0f;
    alGetSourcef(_musicSource, AL_GAIN, &gain);
    return gain;
}

bool OpenAlAudioBackend::isMusicPlaying() const {
    if (!_context) return false;
    ALint state = AL_STOPPED;
    alGetSourcei(_musicSource, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}

// The shared engine plays on the device, so it lives with the device's back end: programs that
// never play a sound (the server) link neither.
AudioEngine& AudioEngine::shared() {
    static AudioEngine* engine = new AudioEngine(std::make_unique<OpenAlAudioBackend>());
    return *engine;
}

} // namespace engine
