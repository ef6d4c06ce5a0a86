/*
 * Exercises the SDL2_mixer back end through AudioEngine and also bare, with no need for a real
 * sound card. Each fixture test gets its own temporary directory holding a small generated WAV and
 * a text file with a sound's extension. The driver choice goes into SDL's environment variable
 * before the engine is built, so the call that first opens the device already sees it. Between
 * them the tests cover normal playing, a driver that does not exist and a back end that was never
 * opened.
 */
#include "engine/audio/AudioEngine.h"
#include "engine/audio/MixerAudioBackend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

using namespace engine;

namespace {

// Points SDL at another audio driver for one test and puts the old choice back afterwards.
class AudioDriver {
public:
    explicit AudioDriver(const char* name) {
        // Copied into a string before the setenv below, which may invalidate the pointer getenv
        // returned. An unset and an empty variable both leave _old empty, so the destructor unsets
        // the variable in either case.
        if (const char* old = std::getenv("SDL_AUDIODRIVER")) _old = old;
        setenv("SDL_AUDIODRIVER", name, 1);
    }
    ~AudioDriver() {
        if (_old.empty())
            unsetenv("SDL_AUDIODRIVER");
        else
            setenv("SDL_AUDIODRIVER", _old.c_str(), 1);
    }

private:
    std::string _old;
};

// Writes the low byte first whatever the host's byte order, as WAV requires: 0x1234 goes out as 34
// 12.
void put16(std::ofstream& out, uint16_t v) {
    const char bytes[2] = {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
    out.write(bytes, 2);
}
void put32(std::ofstream& out, uint32_t v) {
    put16(out, static_cast<uint16_t>(v & 0xFFFF));
    put16(out, static_cast<uint16_t>(v >> 16));
}

// A twentieth of a second of a 440 Hz tone, 16-bit mono at 22050 Hz.
void writeTone(const std::string& path) {
    const uint32_t rate = 22050, count = rate / 20;
    std::ofstream out(path, std::ios::binary);
    out.write("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
    // for the data header make 36. With 22050 / 20 = 1102 samples of 2 bytes the field holds 2240.
    put32(out, 36 + count * 2);
    out.write("WAVEfmt ", 8);
    put32(out, 16);
    put16(out, 1);
    put16(out, 1);
    put32(out, rate);
    put32(out, rate * 2);
    put16(out, 2);
    put16(out, 16);
    out.write("data", 4);
    put32(out, count * 2);
    for (uint32_t i = 0; i < count; ++i)
        put16(out, static_cast<uint16_t>(
                       static_cast<int16_t>(8000.0 * std::sin(2.0 * M_PI * 440.0 * i / rate))));
}

class MixerAudioBackendTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the X's in place, so this must be a writable array and not a pointer
        // to a literal.
        char pattern[] = "/tmp/zorvo-mixer-XXXXXX";
        dir = ::mkdtemp(pattern);
        tone = dir + "/tone.wav";
        writeTone(tone);
        garbage = dir + "/garbage.ogg";
        std::ofstream(garbage) << "this is not a sound";
    }
    void TearDown() override {
        // The error_code overload reports a failed removal here instead of throwing out of
        // TearDown.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    std::string dir, tone, garbage;
};

TEST_F(MixerAudioBackendTest, PlaysThroughTheDummyDevice) {
#if !defined(ZORVO_HAVE_MIXER)
    GTEST_SKIP() << "built without SDL2_mixer";
#endif
    // Declared before the engine, so it is destroyed after it and the variable stays set for the
    // engine's whole life.
    AudioDriver driver("dummy");
    AudioEngine audio(std::make_unique<MixerAudioBackend>());
    ASSERT_TRUE(audio.open());
    EXPECT_TRUE(audio.preloadEffect(tone));
    for (int i = 0; i < MixerAudioBackend::VOICES + 4; ++i)
        EXPECT_TRUE(audio.playEffect(tone, 0.5f, i % 2 ? -0.8f : 0.8f))
            << "a busy mixer steals its oldest voice";
    EXPECT_TRUE(audio.playMusic(tone, 0.1f));
    audio.setMusicVolume(0.3f);
    audio.stopMusic(0.0f);
    audio.stopEffects();

    testing::internal::CaptureStderr();
    EXPECT_FALSE(audio.playEffect(garbage)) << "an undecodable file is skipped";
    EXPECT_FALSE(audio.playMusic(garbage));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("garbage.ogg"), std::string::npos) << err;

    audio.close();
    EXPECT_TRUE(audio.playEffect(tone)) << "the device opens again after a close";
}

TEST_F(MixerAudioBackendTest, NoUsableDriverMeansSilenceAndOneLine) {
    AudioDriver driver("zorvo-no-such-driver");
    AudioEngine audio(std::make_unique<MixerAudioBackend>());
    testing::internal::CaptureStderr();
    EXPECT_FALSE(audio.playEffect(tone));
    EXPECT_FALSE(audio.playMusic(tone));
    EXPECT_FALSE(audio.playEffect(tone));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(audio.hasFailed());
    // Three plays were refused, yet only one line was printed: the first failure is remembered and
    // later calls stay quiet.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("running silent"), std::string::npos) << err;
}

TEST_F(MixerAudioBackendTest, ABackendThatIsNotOpenRefusesEverything) {
    MixerAudioBackend backend;
    std::string error;
    EXPECT_EQ(backend.loadEffect(tone, &error), -1);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(backend.loadMusic(tone, &error), -1);
    // None of these may touch a mixer that was never opened.
    backend.playEffect(0, 1.0f, 0.0f);
    backend.playMusic(0, 1.0f, 0.0f);
    backend.setMusicVolume(0.5f);
    backend.stopMusic(0.5f);
    backend.stopEffects();
    backend.close();
}

} // namespace
