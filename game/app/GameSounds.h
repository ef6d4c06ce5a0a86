#pragma once

#include "engine/base/Math.h"

namespace engine {
class AudioEngine;
class Node;
class SettingsStore;
} // namespace engine

// The game's sound events: one call per thing a player should hear, made by the rules, the
// match, the HUD and the menus. Events that happen somewhere in the arena take their position
// and are heard by the current view (full inside it, fading out with distance beyond its edge);
// the others concern the local player or the screen and always play.
//
// Everything plays on one audio engine (AudioEngine::shared() unless tests install another)
// at the volumes kept in the settings store. Main thread only.
class GameSounds {
public:
    // ---- the shipped files (tools/sound/generate.py makes them) ----
    static constexpr const char* BOMB_LAID = "sounds/bomb_laid.ogg";
    static constexpr const char* BOMB_FED = "sounds/bomb_fed.ogg";
    static constexpr const char* FUSE_END = "sounds/fuse_end.ogg";
    static constexpr const char* EXPLOSION_SMALL = "sounds/explosion_small.ogg";
    static constexpr const char* EXPLOSION_MEDIUM = "sounds/explosion_medium.ogg";
    static constexpr const char* EXPLOSION_LARGE = "sounds/explosion_large.ogg";
    static constexpr const char* SLOWED = "sounds/slowed.ogg";
    static constexpr const char* EAT = "sounds/eat.ogg";
    static constexpr const char* BOOST = "sounds/boost.ogg";
    static constexpr const char* KILL = "sounds/kill.ogg";
    static constexpr const char* DEATH = "sounds/death.ogg";
    static constexpr const char* REVIVE_OFFER = "sounds/revive_offer.ogg";
    static constexpr const char* MISSION_COMPLETE = "sounds/mission_complete.ogg";
    static constexpr const char* BUTTON_TAP = "sounds/button_tap.ogg";
    static constexpr const char* MUSIC_MENU = "sounds/music_menu.ogg";
    static constexpr const char* MUSIC_MATCH = "sounds/music_match.ogg";

    // ---- the volumes, 0..1, as doubles in the settings store ----
    static constexpr const char* SFX_VOLUME_KEY = "SFX_VOLUME";
    static constexpr const char* MUSIC_VOLUME_KEY = "MUSIC_VOLUME";
    static constexpr double DEFAULT_EFFECTS_VOLUME = 0.8;
    static constexpr double DEFAULT_MUSIC_VOLUME = 0.5;

    // ---- tuning ----
    // The food check eats every pellet a creature touches in one pass and passes come every
    // quarter second: one soft sound per pass at most, and not quite every pass.
    static constexpr double EAT_INTERVAL = 0.3;
    // Every other effect: events of one kind in the same frame (three bombs going off together,
    // two kills of one blast) are heard once.
    static constexpr double BURST_INTERVAL = 0.05;
    // The fuse's last moment starts this long before the blast (the length of its sound).
    static constexpr float FUSE_WARNING_LEAD = 0.4f;
    static constexpr int FUSE_WARNING_TAG = 0x50F05E;
    // Bigger bombs sound lower (a deeper recording from these radii on) and louder (from
    // SMALLEST_BLAST_GAIN at the starting bomb radius up to full gain).
    static constexpr int MEDIUM_BLAST_RADIUS = 90;
    static constexpr int LARGE_BLAST_RADIUS = 170;
    static constexpr int SMALLEST_BLAST_RADIUS = 47;
    static constexpr int LOUDEST_BLAST_RADIUS = 250;
    static constexpr float SMALLEST_BLAST_GAIN = 0.55f;
    // Other creatures' bombs are laid all the time; they stay in the background.
    static constexpr float BOMB_LAID_GAIN = 0.8f;
    static constexpr float FUSE_GAIN = 0.7f;

    // ---- wiring ----
    // The audio engine and the store of the volumes; null returns to the shared ones. The
    // rate limits and the stored volumes go to the engine before its next sound.
    static void use(engine::AudioEngine* audio, engine::SettingsStore* store);
    // The engine everything plays on (set up with the rate limits and stored volumes).
    static engine::AudioEngine& audio();
    // The world rectangle on screen, set by the match every frame. Without one (menus, between
    // matches) positional events play at full gain, centred.
    static void setListenerView(const engine::Rect& view);
    static void clearListenerView();

    // ---- match events ----
    // A creature laid a bomb / fed its own bomb, at the bomb's position.
    static void bombLaid(const engine::Vec2& position);
    static void bombFed(const engine::Vec2& position);
    // The fuse's last moment at a bomb's position.
    static void fuseEnding(const engine::Vec2& position);
    // Plays fuseEnding at the bomb FUSE_WARNING_LEAD seconds before it goes off, by an action on
    // the bomb node: stopping the bomb's actions (feeding it) or removing it cancels the sound
    // with the detonation, so call it again wherever the detonation is scheduled anew.
    static void scheduleFuseWarning(engine::Node* bomb, float secondsToDetonation);
    // A bomb of this radius went off here.
    static void bombDetonated(const engine::Vec2& position, int bombRadius);
    // The local player stepped into another creature's bomb and is slowed.
    static void slowed();
    // The local player ate during a food check (call once per pass or once per pellet: a burst
    // is heard once).
    static void ate();
    // The local player started boosting.
    static void boostStarted();
    // The local player's bomb killed a creature.
    static void localKill();
    // The local player died.
    static void localDeath();
    // The revive offer opened.
    static void reviveOffered();

    // ---- menus ----
    static void missionCompleted();
    static void buttonTap();
    // One loop for the menus and one for matches; asking for the one already playing keeps it
    // going (menus pushed over the main menu do not restart it).
    static void playMenuMusic();
    static void playMatchMusic();
    static void stopMusic();

    // ---- volumes (the settings scene) ----
    // Clamped to 0..1 (NaN ignored), applied at once and saved when it changed.
    static void setEffectsVolume(double volume);
    static double getEffectsVolume();
    static void setMusicVolume(double volume);
    static double getMusicVolume();

    // ---- how a blast sounds ----
    static const char* blastSound(int bombRadius);
    static float blastGain(int bombRadius);
};
