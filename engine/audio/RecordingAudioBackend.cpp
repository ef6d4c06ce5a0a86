/*
 * Stands in for a sound device without making any sound: playback requests accepted while open are
 * appended to calls in order, and opens, closes and loads are counted. Loading stores the path and
 * returns its index, and playing turns that index back into the path for the record. A set
 * openFailure makes open() fail, and a path listed in unreadable makes its load fail.
 */
#include "engine/audio/RecordingAudioBackend.h"

namespace engine {

namespace {

// The size check keeps the subtraction from wrapping below zero. For "sfx/tap.ogg" and "tap.ogg"
// the comparison starts at 11 - 7 = 4.
bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

int loadInto(std::vector<std::string>& list, const std::set<std::string>& unreadable, bool open,
             const std::string& path, std::string* error) {
    if (!open || unreadable.count(path)) {
        if (error) *error = open ? "unreadable" : "no audio device";
        return -1;
    }
    // Paths are not checked for duplicates: loading one twice gives two indexes, so repeated loads
    // stay visible.
    list.push_back(path);
    return static_cast<int>(list.size() - 1);
}

} // namespace

bool RecordingAudioBackend::open(std::string* error) {
    // Counted before the outcome is known, so failed attempts and repeated opens are included.
    ++openAttempts;
    if (!openFailure.empty()) {
        if (error) *error = openFailure;
        return false;
    }
    _open = true;
    return true;
}

void RecordingAudioBackend::close() {
    if (!_open) return;
    ++closes;
    _open = false;
    // Indexes start from 0 again after this, but calls and the counters stay for inspection.
    _effects.clear();
    _music.clear();
}

int RecordingAudioBackend::loadEffect(const std::string& fullPath, std::string* error) {
    // Refused loads count too, and loadMusic() adds to the same counter.
    ++loads;
    return loadInto(_effects, unreadable, _open, fullPath, error);
}

void RecordingAudioBackend::playEffect(int effect, float volume, float pan) {
    if (!_open || effect < 0 || effect >= static_cast<int>(_effects.size())) return;
    // Records the path, because an index can mean another file after a close.
    calls.push_back({Kind::PLAY_EFFECT, _effects[static_cast<size_t>(effect)], volume, pan, 0.0f});
}

void RecordingAudioBackend::pauseAll() {
    if (_open) calls.push_back({Kind::PAUSE, "", 0.0f, 0.0f, 0.0f});
}

void RecordingAudioBackend::resumeAll() {
    if (_open) calls.push_back({Kind::RESUME, "", 0.0f, 0.0f, 0.0f});
}

void RecordingAudioBackend::stopEffects() {
    if (_open) calls.push_back({Kind::STOP_EFFECTS, "", 0.0f, 0.0f, 0.0f});
}

int RecordingAudioBackend::loadMusic(const std::string& fullPath, std::string* error) {
    ++loads;
    return loadInto(_music, unreadable, _open, fullPath, error);
}

void RecordingAudioBackend::playMusic(int music, float volume, float fadeInSeconds) {
    if (!_open || music < 0 || music >= static_cast<int>(_music.size())) return;
    calls.push_back(
        {Kind::PLAY_MUSIC, _music[static_cast<size_t>(music)], volume, 0.0f, fadeInSeconds});
}

void RecordingAudioBackend::setMusicVolume(float volume) {
    if (_open) calls.push_back({Kind::MUSIC_VOLUME, "", volume, 0.0f, 0.0f});
}

void RecordingAudioBackend::stopMusic(float fadeOutSeconds) {
    // The fade time goes in the last field, as it does for playMusic().
    if (_open) calls.push_back({Kind::STOP_MUSIC, "", 0.0f, 0.0f, fadeOutSeconds});
}

std::vector<RecordingAudioBackend::Call> RecordingAudioBackend::effectPlays() const {
    std::vector<Call> plays;
    for (const Call& call : calls)
        if (call.kind == Kind::PLAY_EFFECT) plays.push_back(call);
    return plays;
}

// Counts plays, not loads. An empty suffix matches every effect play.
int RecordingAudioBackend::playsOf(const std::string& fileSuffix) const {
    int count = 0;
    for (const Call& call : calls)
        if (call.kind == Kind::PLAY_EFFECT && endsWith(call.path, fileSuffix)) ++count;
    return count;
}

} // namespace engine
