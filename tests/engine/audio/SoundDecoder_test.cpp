#include "engine/audio/SoundDecoder.h"
#include "engine/platform/FileUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

using namespace engine;

namespace {

const std::string SOUNDS = std::string(ZORVO_SOURCE_DIR) + "/resources/sounds/";

std::vector<uint8_t> fileBytes(const std::string& path) {
    return FileUtils::shared().getDataFromFile(path);
}

} // namespace

// The music loops are a whole number of bars long (12 bars at 112 beats a minute, 16 at 128),
// so a decoder that drops or adds a packet shows in the frame count.
TEST(SoundDecoder, ShippedMusicDecodesToItsRateChannelsAndExactLength) {
    struct Case {
        const char* file;
        size_t frames;
    };
    for (const Case& c : {Case{"music_menu.ogg", 567000}, Case{"music_match.ogg", 661500}}) {
        DecodedSound sound;
        std::string error;
        ASSERT_TRUE(SoundDecoder::decodeFile(SOUNDS + c.file, sound, &error)) << error;
        EXPECT_EQ(sound.sampleRate, 22050) << c.file;
        EXPECT_EQ(sound.channels, 1) << c.file;
        EXPECT_EQ(sound.frames(), c.frames) << c.file;
        EXPECT_EQ(sound.bytes(), c.frames * 2) << c.file;
        // Music, not silence: the loudest sample is a good part of full scale.
        const auto [lo, hi] = std::minmax_element(sound.samples.begin(), sound.samples.end());
        EXPECT_GT(std::max(-int(*lo), int(*hi)), 8000) << c.file;
    }
}

// Whatever is wrong with a file, the answer is false with a reason, and nothing decoded.
TEST(SoundDecoder, CorruptAndTruncatedFilesAreRefusedWithAReason) {
    const std::vector<uint8_t> good = fileBytes(SOUNDS + "explosion_large.ogg");
    ASSERT_GT(good.size(), 4000u);
    auto cut = [&](size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + n); };
    std::vector<uint8_t> badMagic = good;
    badMagic[0] = 'X';
    const std::string text = "this is not a sound at all, just some words";
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"not a sound", std::vector<uint8_t>(text.begin(), text.end())},
        {"no capture pattern", badMagic},
        {"cut in the headers", cut(100)},
        {"cut after the headers", cut(good.size() / 3)},
        {"cut near the end", cut(good.size() - 500)},
    };
    for (const Case& c : cases) {
        DecodedSound sound;
        sound.sampleRate = 1; // left empty on failure
        std::string error;
        EXPECT_FALSE(SoundDecoder::decode(c.bytes.data(), c.bytes.size(), sound, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        EXPECT_TRUE(sound.samples.empty()) << c.what;
        EXPECT_EQ(sound.sampleRate, 0) << c.what;
    }
    DecodedSound sound;
    std::string error;
    EXPECT_FALSE(SoundDecoder::decodeFile("/nonexistent/zorvo/none.ogg", sound, &error));
    EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
    EXPECT_FALSE(SoundDecoder::decode(nullptr, 0, sound, &error));
    EXPECT_TRUE(SoundDecoder::decode(good.data(), good.size(), sound, &error)) << error;
}
