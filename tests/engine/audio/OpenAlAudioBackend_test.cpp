#include "engine/audio/AudioEngine.h"
#include "engine/audio/OpenAlAudioBackend.h"
#include "engine/audio/SoundDecoder.h"
#include "engine/director/Director.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

using namespace engine;

namespace {

const std::string SOUND_FILES = std::string(ZORVO_SOURCE_DIR) + "/resources/sounds/";

// The test process plays into OpenAL's "null" output (the test main chooses it), a device that
// mixes into nothing.
class OpenAlAudioBackendTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto owned = std::make_unique<OpenAlAudioBackend>("", [this] { return now; });
        backend = owned.get();
        audio = std::make_unique<AudioEngine>(std::move(owned), [this] { return now; });
    }
    void TearDown() override { audio.reset(); }

    double now = 100.0;
    OpenAlAudioBackend* backend = nullptr;
    std::unique_ptr<AudioEngine> audio;
};

TEST_F(OpenAlAudioBackendTest, PlaysEffectsOnEveryVoiceAndStealsTheOldest) {
    ASSERT_TRUE(audio->open()) << "no OpenAL null output";
    const std::string effect = SOUND_FILES + "death.ogg"; // 1.1 s: still sounding at the end
    ASSERT_TRUE(audio->preloadEffect(effect));
    for (int i = 0; i < OpenAlAudioBackend::VOICES + 4; ++i)
        EXPECT_TRUE(audio->playEffect(effect, 0.5f, i % 2 ? -0.8f : 0.8f));
    EXPECT_EQ(backend->busyVoices(), OpenAlAudioBackend::VOICES)
        << "a busy device steals a voice instead of dropping the play";
    audio->stopEffects();
    EXPECT_EQ(backend->busyVoices(), 0);

    // The device holds exactly the decoded samples, 16 bits each.
    DecodedSound decoded;
    ASSERT_TRUE(SoundDecoder::decodeFile(effect, decoded, nullptr));
    EXPECT_EQ(backend->decodedBytes(), decoded.bytes());

    testing::internal::CaptureStderr();
    EXPECT_FALSE(audio->playEffect(SOUND_FILES + "../fonts/DejaVuSans.ttf")) << "not a sound";
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("DejaVuSans.ttf"), std::string::npos) << err;

    audio->close();
    EXPECT_EQ(backend->busyVoices(), 0);
    EXPECT_TRUE(audio->playEffect(effect)) << "the device opens again after a close";
}

// In the background every sounding source is paused where it is and goes on at the return.
TEST_F(OpenAlAudioBackendTest, PausedSourcesHoldAndGoOnAtTheResume) {
    ASSERT_TRUE(audio->open()) << "no OpenAL null output";
    const std::string effect = SOUND_FILES + "death.ogg"; // 1.1 s: still sounding at the end
    ASSERT_TRUE(audio->playEffect(effect));
    ASSERT_TRUE(audio->playEffect(effect));
    ASSERT_TRUE(audio->playMusic(SOUND_FILES + "death.ogg", 0.0f));
    ASSERT_EQ(backend->busyVoices(), 2);
    audio->pause();
    EXPECT_EQ(backend->busyVoices(), 0);
    EXPECT_FALSE(backend->isMusicPlaying());
    audio->resume();
    EXPECT_EQ(backend->busyVoices(), 2);
    EXPECT_TRUE(backend->isMusicPlaying());
}

TEST_F(OpenAlAudioBackendTest, MusicLoopsAndFadesFollowTheClockThroughTheScheduler) {
    // Short files stand in for the music loops: the back end treats any sound alike, and the
    // sanitizer builds decode them quickly.
    audio->setMusicVolume(0.8f);
    ASSERT_TRUE(audio->playMusic(SOUND_FILES + "mission_complete.ogg", 2.0f));
    EXPECT_TRUE(backend->isMusicPlaying());
    EXPECT_FLOAT_EQ(backend->musicGain(), 0.0f) << "a fade-in starts from silence";

    // A frame of the director advances the fade to the clock's time.
    now += 1.0;
    Director::getInstance()->step(1.0f / 60.0f);
    EXPECT_NEAR(backend->musicGain(), 0.4f, 0.01f);
    now += 5.0;
    Director::getInstance()->step(1.0f / 60.0f);
    EXPECT_NEAR(backend->musicGain(), 0.8f, 0.001f);
    audio->setMusicVolume(0.5f);
    EXPECT_NEAR(backend->musicGain(), 0.5f, 0.001f);

    audio->stopMusic(1.0f);
    now += 0.5;
    backend->advanceFade();
    EXPECT_NEAR(backend->musicGain(), 0.25f, 0.01f);
    EXPECT_TRUE(backend->isMusicPlaying());
    now += 0.6;
    backend->advanceFade();
    EXPECT_FALSE(backend->isMusicPlaying()) << "a fade-out ends in a stop";

    // Without a fade the track starts at its volume.
    ASSERT_TRUE(audio->playMusic(SOUND_FILES + "revive_offer.ogg", 0.0f));
    EXPECT_NEAR(backend->musicGain(), 0.5f, 0.001f);
    EXPECT_EQ(backend->decodedBytes(), (27784u + 20727u) * 2) << "both tracks, decoded whole";
}

TEST(OpenAlAudioBackend, NoDeviceMeansSilenceAndOneLine) {
    AudioEngine audio(std::make_unique<OpenAlAudioBackend>("zorvo-no-such-device"));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(audio.playEffect(SOUND_FILES + "eat.ogg"));
    EXPECT_FALSE(audio.playMusic(SOUND_FILES + "music_menu.ogg"));
    EXPECT_FALSE(audio.playEffect(SOUND_FILES + "eat.ogg"));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(audio.hasFailed());
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("running silent"), std::string::npos) << err;
}

TEST(OpenAlAudioBackend, ABackendThatIsNotOpenRefusesEverything) {
    OpenAlAudioBackend backend;
    std::string error;
    EXPECT_EQ(backend.loadEffect(SOUND_FILES + "eat.ogg", &error), -1);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(backend.loadMusic(SOUND_FILES + "music_menu.ogg", &error), -1);
    // None of these may touch a device that was never opened.
    backend.playEffect(0, 1.0f, 0.0f);
    backend.playMusic(0, 1.0f, 0.5f);
    backend.setMusicVolume(0.5f);
    backend.stopMusic(0.5f);
    backend.stopEffects();
    backend.advanceFade();
    EXPECT_FALSE(backend.isMusicPlaying());
    EXPECT_EQ(backend.busyVoices(), 0);
    backend.close();
}

} // namespace
