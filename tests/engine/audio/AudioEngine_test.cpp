/*
 * Tests the audio engine over a backend that records calls instead of making sound, with a clock
 * that stands still until a test moves it. Tests drive the engine through its public calls, then
 * compare its answers with the recorder's calls and counters, which show what reached the device.
 * The engine owns the backend; the fixture keeps a plain pointer to it for inspection, valid only
 * while the engine lives.
 */
#include "engine/audio/AudioEngine.h"
#include "engine/audio/RecordingAudioBackend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>

using namespace engine;
using Kind = RecordingAudioBackend::Kind;

namespace {

// Counts newline characters, so a last line without one is not counted.
int lineCount(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// An engine over the recording backend with a clock the test moves. The sounds are empty files
// in a folder of their own: the recording backend never reads them, but they must exist.
class AudioEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the unique name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/zorvo-audio-XXXXXX";
        dir = ::mkdtemp(pattern);
        for (const char* name : {"tap.ogg", "eat.ogg", "boom.ogg", "menu.ogg", "match.ogg"})
            std::ofstream(file(name)) << "x";
        auto backend = std::make_unique<RecordingAudioBackend>();
        // Taken before the move below, which leaves the unique_ptr empty.
        rec = backend.get();
        // The clock reads the fixture's member at each call, so a test passes time just by adding
        // to it.
        audio = std::make_unique<AudioEngine>(std::move(backend), [this] { return now; });
    }
    void TearDown() override {
        // The engine goes before its files. It takes the backend with it, so rec must not be used
        // after this.
        audio.reset();
        // With an error code, a failed removal does not throw out of the teardown.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    std::string file(const std::string& name) const { return dir + "/" + name; }
    int plays(const std::string& name) const { return rec->playsOf("/" + name); }
    // Leaves out effect calls only: PAUSE and RESUME stay in, and the order of the calls is kept.
    std::vector<RecordingAudioBackend::Call> musicCalls() const {
        std::vector<RecordingAudioBackend::Call> out;
        for (const auto& call : rec->calls)
            if (call.kind != Kind::PLAY_EFFECT && call.kind != Kind::STOP_EFFECTS)
                out.push_back(call);
        return out;
    }

    std::string dir;
    // In seconds, like the minimum intervals and fades.
    double now = 100.0;
    RecordingAudioBackend* rec = nullptr;
    std::unique_ptr<AudioEngine> audio;
};

TEST_F(AudioEngineTest, VolumeZeroPlaysNothingAndOpensNoDevice) {
    EXPECT_EQ(rec->openAttempts, 0) << "constructing the engine must not open the device";

    audio->setEffectsVolume(0.0f);
    audio->setMusicVolume(0.0f);
    EXPECT_FALSE(audio->playEffect(file("tap.ogg")));
    EXPECT_FALSE(audio->playMusic(file("menu.ogg")));
    EXPECT_EQ(rec->openAttempts, 0);
    EXPECT_TRUE(rec->calls.empty());
    EXPECT_EQ(audio->getMusic(), file("menu.ogg")) << "the track is remembered for later";

    audio->setEffectsVolume(1.0f);
    EXPECT_TRUE(audio->playEffect(file("tap.ogg")));
    EXPECT_EQ(rec->openAttempts, 1);
    EXPECT_EQ(plays("tap.ogg"), 1);
}

// The product is clamped to 1 and the pan to its range: gain 2 at volume 1 is heard at 1, pan 3 at
// 1. A NaN pan falls back to the centre, while a NaN or negative gain drops the sound. 0.5 times
// 0.01 gives 0.005, which is too quiet to be played.
TEST_F(AudioEngineTest, EffectVolumeIsEffectsVolumeTimesGain) {
    struct Case {
        float effectsVolume, gain, pan;
        bool played;
        float volume, heardPan;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {0.5f, 1.0f, 0.0f, true, 0.5f, 0.0f},   {0.5f, 0.5f, -0.3f, true, 0.25f, -0.3f},
        {1.0f, 2.0f, 3.0f, true, 1.0f, 1.0f},   {1.0f, 1.0f, nan, true, 1.0f, 0.0f},
        {1.0f, -1.0f, 0.0f, false, 0.0f, 0.0f}, {1.0f, nan, 0.0f, false, 0.0f, 0.0f},
        {0.5f, 0.01f, 0.0f, false, 0.0f, 0.0f}, // below what is worth a voice
    };
    for (const Case& c : cases) {
        // Each row starts with an empty record, so index 0 below is this row's own sound. The
        // clock never moves, but no minimum interval is set, so no row is held back by the one
        // before.
        rec->clearCalls();
        audio->setEffectsVolume(c.effectsVolume);
        EXPECT_EQ(audio->playEffect(file("tap.ogg"), c.gain, c.pan), c.played) << "gain " << c.gain;
        // Has to be an assertion that ends the test, since the lines below index the list.
        ASSERT_EQ(rec->effectPlays().size(), c.played ? 1u : 0u);
        if (!c.played) continue;
        EXPECT_FLOAT_EQ(rec->effectPlays()[0].volume, c.volume);
        EXPECT_FLOAT_EQ(rec->effectPlays()[0].pan, c.heardPan);
    }
}

TEST_F(AudioEngineTest, VolumesAreClampedAndIgnoreNaN) {
    audio->setEffectsVolume(1.5f);
    EXPECT_FLOAT_EQ(audio->getEffectsVolume(), 1.0f);
    audio->setEffectsVolume(-0.5f);
    EXPECT_FLOAT_EQ(audio->getEffectsVolume(), 0.0f);
    // Sets a known value first, so that an ignored NaN can be told from one that reset the volume.
    audio->setMusicVolume(0.25f);
    audio->setMusicVolume(std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(audio->getMusicVolume(), 0.25f);
}

TEST_F(AudioEngineTest, RateLimitedEffectIsHeardOncePerInterval) {
    audio->setMinimumInterval(file("eat.ogg"), 0.3);
    // The clock stands at 100.0 for all ten calls: the first is heard and starts the window, the
    // other nine fall inside it.
    for (int i = 0; i < 10; ++i) audio->playEffect(file("eat.ogg"));
    EXPECT_EQ(plays("eat.ogg"), 1) << "a burst in one instant is one sound";

    now += 0.2;
    EXPECT_FALSE(audio->playEffect(file("eat.ogg")));
    EXPECT_TRUE(audio->playEffect(file("tap.ogg"))) << "limits are per effect";
    now += 0.1; // 0.3 s after the sound that was heard; the dropped call does not count
    EXPECT_TRUE(audio->playEffect(file("eat.ogg")));
    EXPECT_EQ(plays("eat.ogg"), 2);

    // No time has passed since the last sound, so this one is heard only because an interval of 0
    // lifts the limit.
    audio->setMinimumInterval(file("eat.ogg"), 0.0);
    EXPECT_TRUE(audio->playEffect(file("eat.ogg")));
    EXPECT_EQ(plays("eat.ogg"), 3);
}

// Both calls come at the same instant. If the silent one had started the 0.3 s window, the second
// would be refused.
TEST_F(AudioEngineTest, ASilentRateLimitedCallDoesNotUseTheWindow) {
    audio->setMinimumInterval(file("eat.ogg"), 0.3);
    EXPECT_FALSE(audio->playEffect(file("eat.ogg"), 0.0f)); // off-screen: not heard
    EXPECT_TRUE(audio->playEffect(file("eat.ogg")));
}

TEST_F(AudioEngineTest, NoDeviceMeansSilenceWithOneLineOnStderr) {
    rec->openFailure = "no available audio device";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(audio->playEffect(file("tap.ogg")));
    EXPECT_FALSE(audio->playEffect(file("boom.ogg")));
    EXPECT_FALSE(audio->playMusic(file("menu.ogg")));
    // Volume changes and stops must stay quiet on a failed device too: they add no line, no
    // opening and no recorded call.
    audio->setMusicVolume(0.3f);
    audio->stopEffects();
    audio->stopMusic();
    const std::string err = testing::internal::GetCapturedStderr();

    EXPECT_EQ(lineCount(err), 1) << err;
    EXPECT_NE(err.find("no available audio device"), std::string::npos) << err;
    EXPECT_EQ(rec->openAttempts, 1) << "a failed device is not tried on every sound";
    EXPECT_TRUE(audio->hasFailed());
    EXPECT_FALSE(audio->isOpen());
    EXPECT_TRUE(rec->calls.empty());

    // Closing forgets the failure: a device that has appeared since is used.
    audio->close();
    // Both steps are needed: close clears the failure the engine remembers, this one lets the
    // backend open again.
    rec->openFailure.clear();
    EXPECT_TRUE(audio->playEffect(file("tap.ogg")));
}

TEST_F(AudioEngineTest, DisabledEngineNeverOpensTheDevice) {
    // Opens the device first, so that disabling has something to release. The one opening and one
    // play counted at the end both come from this call.
    EXPECT_TRUE(audio->playEffect(file("tap.ogg")));
    audio->disable();
    EXPECT_EQ(rec->closes, 1) << "disabling an open engine releases the device";

    EXPECT_FALSE(audio->open());
    EXPECT_FALSE(audio->playEffect(file("tap.ogg")));
    EXPECT_FALSE(audio->playMusic(file("menu.ogg")));
    EXPECT_FALSE(audio->preloadEffect(file("tap.ogg")));
    EXPECT_EQ(rec->openAttempts, 1);
    EXPECT_EQ(plays("tap.ogg"), 1);
    EXPECT_TRUE(audio->isDisabled());
}

// Covers three cases: a file absent from the folder, one that exists but that the backend cannot
// read, and a relative path. Nine refused calls give three lines, one for each sound.
TEST_F(AudioEngineTest, MissingOrUnreadableSoundIsReportedOnceAndSkipped) {
    rec->unreadable.insert(file("boom.ogg"));
    testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(audio->playEffect(file("nowhere.ogg")));
        EXPECT_FALSE(audio->playEffect(file("boom.ogg")));
        EXPECT_FALSE(audio->playEffect("sounds/not-shipped.ogg"));
        // Moving the clock shows that a report is not repeated once time has passed.
        now += 1.0;
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(lineCount(err), 3) << err;
    EXPECT_NE(err.find("not-shipped.ogg"), std::string::npos) << err;
    EXPECT_TRUE(audio->playEffect(file("tap.ogg"))) << "other sounds still play";
}

// The preload and two plays share one load. Closing drops the decoded sounds, so the next play
// opens the device a second time and loads the file again.
TEST_F(AudioEngineTest, SoundsAreDecodedOnceUntilTheDeviceCloses) {
    EXPECT_TRUE(audio->preloadEffect(file("tap.ogg")));
    audio->playEffect(file("tap.ogg"));
    audio->playEffect(file("tap.ogg"));
    EXPECT_EQ(rec->loads, 1);

    audio->close();
    EXPECT_EQ(rec->closes, 1);
    EXPECT_TRUE(audio->playEffect(file("tap.ogg")));
    EXPECT_EQ(rec->openAttempts, 2);
    EXPECT_EQ(rec->loads, 2) << "handles of a closed device are never reused";
}

TEST_F(AudioEngineTest, OneMusicTrackLoopsUntilReplacedOrStopped) {
    audio->setMusicVolume(0.5f);
    EXPECT_TRUE(audio->playMusic(file("menu.ogg"), 1.0f));
    // Adds nothing to the record: the four calls expected below are play and stop for the first
    // track, then play and stop for the second.
    EXPECT_TRUE(audio->playMusic(file("menu.ogg"))) << "the same track keeps playing";
    EXPECT_TRUE(audio->playMusic(file("match.ogg"), 0.0f));
    audio->stopMusic(0.25f);

    const auto calls = musicCalls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].kind, Kind::PLAY_MUSIC);
    EXPECT_EQ(calls[0].path, file("menu.ogg"));
    EXPECT_FLOAT_EQ(calls[0].volume, 0.5f);
    EXPECT_FLOAT_EQ(calls[0].fade, 1.0f);
    EXPECT_EQ(calls[1].kind, Kind::STOP_MUSIC);
    EXPECT_EQ(calls[2].kind, Kind::PLAY_MUSIC);
    EXPECT_EQ(calls[2].path, file("match.ogg"));
    EXPECT_EQ(calls[3].kind, Kind::STOP_MUSIC);
    EXPECT_FLOAT_EQ(calls[3].fade, 0.25f);
    EXPECT_EQ(audio->getMusic(), "");
    EXPECT_FALSE(audio->isMusicPlaying());
}

TEST_F(AudioEngineTest, MusicVolumeZeroStopsTheStreamAndRaisingItResumes) {
    audio->playMusic(file("menu.ogg"));
    audio->setMusicVolume(0.0f);
    EXPECT_FALSE(audio->isMusicPlaying());
    // Refused, yet it replaces the remembered track, which is why the raised volume starts this
    // one and not the first.
    EXPECT_FALSE(audio->playMusic(file("match.ogg"))) << "nothing is heard at volume 0";
    rec->clearCalls();

    // The first raise from 0 starts the stream at 0.7. The second finds it running and only
    // changes its volume, without a restart.
    audio->setMusicVolume(0.7f);
    audio->setMusicVolume(0.4f);
    const auto calls = musicCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].kind, Kind::PLAY_MUSIC);
    EXPECT_EQ(calls[0].path, file("match.ogg")) << "the last track asked for";
    EXPECT_FLOAT_EQ(calls[0].volume, 0.7f);
    EXPECT_EQ(calls[1].kind, Kind::MUSIC_VOLUME);
    EXPECT_FLOAT_EQ(calls[1].volume, 0.4f);
}

} // namespace

// The application in the background: what plays is held, nothing new starts, music asked for
// meanwhile waits, and all of it goes on at the return.
TEST_F(AudioEngineTest, PausedSoundsAreHeldAndGoOnAtTheReturn) {
    // Ends the test on failure, since without a playing track there is nothing to hold.
    ASSERT_TRUE(audio->playMusic(file("menu.ogg")));
    audio->pause();
    audio->pause(); // told twice, held once
    EXPECT_TRUE(audio->isPaused());
    EXPECT_FALSE(audio->playEffect(file("tap.ogg")));
    EXPECT_EQ(plays("tap.ogg"), 0);
    EXPECT_FALSE(audio->playMusic(file("match.ogg"))) << "a new track waits for the return";
    audio->resume();
    EXPECT_FALSE(audio->isPaused());
    EXPECT_TRUE(audio->isMusicPlaying());
    EXPECT_TRUE(audio->playEffect(file("tap.ogg")));

    // The second pause leaves no entry. The new track stops the held one at once, while still
    // paused, so STOP_MUSIC stands before RESUME. Its own PLAY_MUSIC comes only after the device
    // has resumed.
    std::vector<Kind> kinds;
    for (const auto& call : musicCalls()) kinds.push_back(call.kind);
    EXPECT_EQ(kinds, (std::vector<Kind>{Kind::PLAY_MUSIC, Kind::PAUSE, Kind::STOP_MUSIC,
                                        Kind::RESUME, Kind::PLAY_MUSIC}));
    EXPECT_EQ(musicCalls().back().path, file("match.ogg"));
}
