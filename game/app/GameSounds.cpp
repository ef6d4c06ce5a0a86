/*
 * Turns game events into calls on one audio engine. Each sound fetches its engine from audio(),
 * which first passes the rate limits and stored volumes to an engine not yet set up, so these are
 * in place before it plays. Events with a position go through playAt, which adjusts gain and pan
 * to the listener view; the rest go through play. The settings store is the source of the volumes
 * and the engine is only told the result. All of this shares one State without locking.
 */
#include "game/app/GameSounds.h"

#include "engine/actions/Actions.h"
#include "engine/audio/AudioEngine.h"
#include "engine/audio/SoundPlacement.h"
#include "engine/platform/SettingsStore.h"
#include "engine/scene/Node.h"

#include <algorithm>
#include <cmath>

namespace {

// The view rectangle counts only while hasView is true. Clearing the view just drops the flag and
// leaves the old rectangle behind.
struct State {
    engine::AudioEngine* audio = nullptr;      // null: the shared engine
    engine::SettingsStore* store = nullptr;    // null: the shared store
    engine::AudioEngine* configured = nullptr; // the engine the limits and volumes went to
    engine::Rect view;
    bool hasView = false;
};

State& state() {
    // Built on the first call, so it exists even when another static initializer gets here first.
    static State s;
    return s;
}

engine::SettingsStore& store() {
    State& s = state();
    return s.store ? *s.store : engine::SettingsStore::shared();
}

// What the store holds, made safe: a hand-edited file may hold anything.
double storedVolume(const char* key, double fallback) {
    const double value = store().getDouble(key, fallback);
    // NaN has to be caught before the clamp, which would hand it straight back. A stored 1.7 reads
    // as 1.0, a stored NaN as the fallback.
    return std::isnan(value) ? fallback : std::clamp(value, 0.0, 1.0);
}

void storeVolume(const char* key, double fallback, double volume) {
    if (std::isnan(volume)) return;
    const double clamped = std::clamp(volume, 0.0, 1.0);
    engine::SettingsStore& settings = store();
    // A slider sends many small changes; only a real one is written.
    if (settings.hasKey(key) && settings.getDouble(key, fallback) == clamped) return;
    settings.setDouble(key, clamped);
    settings.flush();
}

// Works on the engine it is given and must not call GameSounds::audio(): configured is set only at
// the end, so that call would come back here without end.
void configure(engine::AudioEngine& audio) {
    for (const char* effect :
         {GameSounds::BOMB_LAID, GameSounds::BOMB_FED, GameSounds::FUSE_END,
          GameSounds::EXPLOSION_SMALL, GameSounds::EXPLOSION_MEDIUM, GameSounds::EXPLOSION_LARGE,
          GameSounds::SLOWED, GameSounds::BOOST, GameSounds::KILL, GameSounds::DEATH,
          GameSounds::REVIVE_OFFER, GameSounds::MISSION_COMPLETE, GameSounds::BUTTON_TAP})
        audio.setMinimumInterval(effect, GameSounds::BURST_INTERVAL);
    audio.setMinimumInterval(GameSounds::EAT, GameSounds::EAT_INTERVAL);
    audio.setEffectsVolume(static_cast<float>(
        storedVolume(GameSounds::SFX_VOLUME_KEY, GameSounds::DEFAULT_EFFECTS_VOLUME)));
    audio.setMusicVolume(static_cast<float>(
        storedVolume(GameSounds::MUSIC_VOLUME_KEY, GameSounds::DEFAULT_MUSIC_VOLUME)));
    state().configured = &audio;
}

void play(const char* effect, float gain = 1.0f) {
    GameSounds::audio().playEffect(effect, gain);
}

void playAt(const char* effect, const engine::Vec2& position, float gain) {
    const State& s = state();
    // Without a view the default placement applies. The event's own gain is multiplied by the
    // placement's, so a quiet event stays quieter than others at the same spot.
    const engine::SoundPlacement placement =
        s.hasView ? engine::SoundPlacement::inView(s.view, position) : engine::SoundPlacement{};
    GameSounds::audio().playEffect(effect, gain * placement.gain, placement.pan);
}

} // namespace

// ---- wiring ----

void GameSounds::use(engine::AudioEngine* audio, engine::SettingsStore* settings) {
    State& s = state();
    s.audio = audio;
    s.store = settings;
    // Forgetting the configured engine forces a new setup even if the same engine is passed again,
    // since the store may now hold other volumes.
    s.configured = nullptr;
}

engine::AudioEngine& GameSounds::audio() {
    State& s = state();
    engine::AudioEngine& engine = s.audio ? *s.audio : engine::AudioEngine::shared();
    // Compared by address, so a change of engine is noticed at the next use and later calls skip
    // the setup.
    if (s.configured != &engine) configure(engine);
    return engine;
}

void GameSounds::setListenerView(const engine::Rect& view) {
    State& s = state();
    s.view = view;
    s.hasView = true;
}

void GameSounds::clearListenerView() {
    state().hasView = false;
}

// ---- match events ----

void GameSounds::bombLaid(const engine::Vec2& position) {
    playAt(BOMB_LAID, position, BOMB_LAID_GAIN);
}

void GameSounds::bombFed(const engine::Vec2& position) {
    playAt(BOMB_FED, position, 1.0f);
}

void GameSounds::fuseEnding(const engine::Vec2& position) {
    playAt(FUSE_END, position, FUSE_GAIN);
}

void GameSounds::scheduleFuseWarning(engine::Node* bomb, float secondsToDetonation) {
    // Written as a negated comparison so that NaN is turned away along with zero and negative
    // times.
    if (!bomb || !(secondsToDetonation > 0.0f)) return;
    // A new call replaces the pending warning, so a rescheduled bomb does not warn twice.
    bomb->stopActionByTag(FUSE_WARNING_TAG);
    // With 3 seconds left the warning waits 2.6; with 0.2 left it waits 0 and starts at once. The
    // position is read when the warning fires, not now.
    const float delay = std::max(0.0f, secondsToDetonation - FUSE_WARNING_LEAD);
    // The action belongs to the bomb, so the bomb outlives every call of it.
    engine::Action* warning = engine::Sequence::create(
        engine::DelayTime::create(delay),
        engine::CallFunc::create([bomb] { fuseEnding(bomb->getPosition()); }));
    warning->setTag(FUSE_WARNING_TAG);
    bomb->runAction(warning);
}

void GameSounds::bombDetonated(const engine::Vec2& position, int bombRadius) {
    playAt(blastSound(bombRadius), position, blastGain(bombRadius));
}

void GameSounds::slowed() {
    play(SLOWED);
}
void GameSounds::ate() {
    play(EAT);
}
void GameSounds::boostStarted() {
    play(BOOST);
}
void GameSounds::localKill() {
    play(KILL);
}
void GameSounds::localDeath() {
    play(DEATH);
}
void GameSounds::reviveOffered() {
    play(REVIVE_OFFER);
}

// ---- menus ----

void GameSounds::missionCompleted() {
    play(MISSION_COMPLETE);
}
void GameSounds::buttonTap() {
    play(BUTTON_TAP);
}
void GameSounds::playMenuMusic() {
    audio().playMusic(MUSIC_MENU);
}
void GameSounds::playMatchMusic() {
    audio().playMusic(MUSIC_MATCH);
}
void GameSounds::stopMusic() {
    audio().stopMusic();
}

// ---- volumes ----

void GameSounds::setEffectsVolume(double volume) {
    // Stored first, then read back for the engine: a NaN leaves the earlier volume in force, and
    // an engine set up by audio() on this call already finds the new value.
    storeVolume(SFX_VOLUME_KEY, DEFAULT_EFFECTS_VOLUME, volume);
    audio().setEffectsVolume(static_cast<float>(getEffectsVolume()));
}

double GameSounds::getEffectsVolume() {
    return storedVolume(SFX_VOLUME_KEY, DEFAULT_EFFECTS_VOLUME);
}

void GameSounds::setMusicVolume(double volume) {
    // The same order matters here as for the effects volume.
    storeVolume(MUSIC_VOLUME_KEY, DEFAULT_MUSIC_VOLUME, volume);
    audio().setMusicVolume(static_cast<float>(getMusicVolume()));
}

double GameSounds::getMusicVolume() {
    return storedVolume(MUSIC_VOLUME_KEY, DEFAULT_MUSIC_VOLUME);
}

// ---- how a blast sounds ----

const char* GameSounds::blastSound(int bombRadius) {
    // The largest threshold is tested first: 170 gives the large sound, 169 the medium one, 89 the
    // small one.
    if (bombRadius >= LARGE_BLAST_RADIUS) return EXPLOSION_LARGE;
    if (bombRadius >= MEDIUM_BLAST_RADIUS) return EXPLOSION_MEDIUM;
    return EXPLOSION_SMALL;
}

float GameSounds::blastGain(int bombRadius) {
    // Maps the radius to 0..1 between the two limits, in floats because integer division would
    // drop the fraction. Radius 47 gives 0.55, 170 about 0.82, and 250 or more gives 1; the clamp
    // holds radii outside the range to those ends.
    const float t = static_cast<float>(bombRadius - SMALLEST_BLAST_RADIUS) /
                    static_cast<float>(LOUDEST_BLAST_RADIUS - SMALLEST_BLAST_RADIUS);
    return SMALLEST_BLAST_GAIN + (1.0f - SMALLEST_BLAST_GAIN) * std::clamp(t, 0.0f, 1.0f);
}
