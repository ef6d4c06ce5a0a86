/*
 * Plays real and broken files through the video player and checks its frames, events and clock.
 * The good clip is encoded on the spot with libavcodec and libavformat, red first and then green,
 * so the colour of one pixel tells which half is showing. Time moves only through fixed director
 * steps, which keeps results independent of the machine's speed. Players made by the fixture
 * append their events to one string, so tests clear it before each new phase.
 */
#include "UiFixture.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/VideoPlayer.h"
#include "support/Screenshot.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cstdio>
#include <fstream>
#include <random>
#include <string>

using namespace engine;
using uitest::UiTest;

namespace {

// One colour as the three values written to the separate Y, U and V planes.
struct Yuv {
    uint8_t y, u, v;
};
constexpr Yuv RED_YUV{81, 90, 240};
constexpr Yuv GREEN_YUV{145, 54, 34};

// Writes a small MPEG-4 video: `frames` frames of 64 x 48 at `fps`, the first half red and
// the second half green. False when this libavcodec has no MPEG-4 encoder or mp4 muxer.
bool writeTestVideo(const std::string& path, int frames, int fps) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!codec) return false;
    AVFormatContext* out = nullptr;
    // Nothing else has been allocated at this point, so returning directly leaks nothing. Later
    // failures have to go through the cleanup at the end.
    if (avformat_alloc_output_context2(&out, nullptr, "mp4", path.c_str()) < 0 || !out)
        return false;
    bool ok = false;
    AVCodecContext* c = avcodec_alloc_context3(codec);
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    AVStream* stream = avformat_new_stream(out, nullptr);
    // Takes every packet the encoder has ready and stops when it wants more input or is finished.
    // Timestamps are converted because the muxer may replace the stream's time base when it writes
    // the header.
    auto drain = [&]() {
        while (avcodec_receive_packet(c, packet) == 0) {
            av_packet_rescale_ts(packet, c->time_base, stream->time_base);
            packet->stream_index = stream->index;
            av_interleaved_write_frame(out, packet);
        }
    };
    // Runs once; a `break` at this level skips to the shared cleanup with `ok` still false.
    do {
        if (!c || !frame || !packet || !stream) break;
        c->width = 64;
        c->height = 48;
        c->time_base = AVRational{1, fps};
        c->framerate = AVRational{fps, 1};
        c->pix_fmt = AV_PIX_FMT_YUV420P;
        // Asks for a key frame every time, so a frame can be decoded without the ones before it.
        c->gop_size = 1;
        c->bit_rate = 400000;
        // Containers such as mp4 keep the codec headers apart from the packets. The encoder must
        // know this before it is opened.
        if (out->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(c, codec, nullptr) < 0) break;
        if (avcodec_parameters_from_context(stream->codecpar, c) < 0) break;
        stream->time_base = c->time_base;
        if (avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) break;
        if (avformat_write_header(out, nullptr) < 0) break;
        frame->format = c->pix_fmt;
        frame->width = c->width;
        frame->height = c->height;
        // The buffer is sized from the format, width and height, so those three have to be set
        // first.
        if (av_frame_get_buffer(frame, 0) < 0) break;
        for (int i = 0; i < frames; ++i) {
            // The encoder may still hold the buffer of the frame sent before; in that case this
            // gives the frame its own copy to write to.
            av_frame_make_writable(frame);
            // With 10 frames, 0 to 4 are red and 5 to 9 are green.
            const Yuv col = i < frames / 2 ? RED_YUV : GREEN_YUV;
            // Rows are `linesize` bytes apart, which can be more than the width because of
            // padding.
            for (int y = 0; y < c->height; ++y)
                for (int x = 0; x < c->width; ++x)
                    frame->data[0][y * frame->linesize[0] + x] = col.y;
            // YUV420P halves the colour planes in both directions: 32 x 24 samples for a 64 x 48
            // picture.
            for (int y = 0; y < c->height / 2; ++y)
                for (int x = 0; x < c->width / 2; ++x) {
                    frame->data[1][y * frame->linesize[1] + x] = col.u;
                    frame->data[2][y * frame->linesize[2] + x] = col.v;
                }
            // Counted in units of 1 / fps: at 10 fps, frame 5 is shown at 0.5 seconds.
            frame->pts = i;
            if (avcodec_send_frame(c, frame) < 0) break;
            drain();
        }
        // A null frame tells the encoder that no more input comes, so the packets it held back can
        // be drained before the trailer.
        avcodec_send_frame(c, nullptr);
        drain();
        ok = av_write_trailer(out) == 0;
    } while (false);
    // The file must be closed while `out` still exists, as its handle lives there. It is null if
    // the file was never opened.
    if (out->pb) avio_closep(&out->pb);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&c);
    avformat_free_context(out);
    return ok;
}

void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary);
    f << bytes;
}

// Stream buffer iterators copy every byte, where formatted reading would skip white space.
std::string readBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

class VideoPlayerTest : public UiTest {
protected:
    VideoPlayer* makePlayer(const std::string& file) {
        VideoPlayer* p = VideoPlayer::create();
        p->setContentSize(Size(660, 360));
        p->setFileName(file);
        p->addEventListener([this](Ref*, VideoPlayer::EventType type) {
            // Indexed by the event's numeric value, so the names must stay in the order of the
            // enum.
            static const char* names[] = {"playing", "paused", "stopped", "completed"};
            events += names[static_cast<int>(type)];
            events += " ";
        });
        scene->addChild(p);
        return p;
    }
    // The middle pixel of the frame on the player's texture.
    static Color4B middlePixel(VideoPlayer* p) {
        Texture2D* t = p->getTexture();
        // Without a texture the result is transparent black, which can't pass for the opaque red
        // or green the tests expect.
        if (!t) return Color4B(0, 0, 0, 0);
        const uint8_t* px = t->editPixels();
        // Row times width plus column, at four bytes a pixel. For 64 x 48 that is (24 * 64 + 32) *
        // 4 = 6272.
        const size_t i = (static_cast<size_t>(t->getPixelsHigh() / 2) * t->getPixelsWide() +
                          t->getPixelsWide() / 2) *
                         4;
        return Color4B(px[i], px[i + 1], px[i + 2], px[i + 3]);
    }
    void run(float seconds) {
        for (float t = 0; t < seconds; t += 0.05f) director->step(0.05f);
    }
    std::string events;
};

} // namespace

TEST_F(VideoPlayerTest, FilesThatCannotBePlayedShowNothingAndAreReportedOnce) {
    const std::string dir = testsupport::scratchDirectory("videos");
    // A fixed seed gives the same noise in every run, so a failure can be repeated.
    std::mt19937 rng(7);
    std::string noise(8192, '\0');
    for (char& ch : noise) ch = static_cast<char>(rng());
    writeBytes(dir + "garbage.mp4", noise);
    writeBytes(dir + "empty.mp4", "");
    // A plausible start followed by noise.
    writeBytes(dir + "fake_header.mp4", std::string("\0\0\0\x18"
                                                    "ftypmp42",
                                                    12) +
                                            noise);

    for (const std::string& file : {std::string("no_such_video.mp4"), dir + "garbage.mp4",
                                    dir + "empty.mp4", dir + "fake_header.mp4", std::string()}) {
        events.clear();
        VideoPlayer* player = makePlayer(file);
        ::testing::internal::CaptureStderr();
        player->play();
        run(0.2f);
        // Seeking, playing again and stopping after the failure must add neither a second report
        // nor an event.
        player->seekTo(0);
        player->play();
        player->stop();
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_FALSE(player->hasFrame()) << file;
        EXPECT_FALSE(player->isPlaying()) << file;
        EXPECT_TRUE(player->hasFailed()) << file;
        EXPECT_EQ(events, "") << file;
        size_t reports = 0;
        // Counts the reports by their "video:" prefix, searching on from just past the previous
        // match.
        for (size_t at = err.find("video:"); at != std::string::npos;
             at = err.find("video:", at + 1))
            ++reports;
        EXPECT_EQ(reports, 1u) << file << ": " << err;
        player->removeFromParent();
    }
}

TEST_F(VideoPlayerTest, FramesFollowTheClockToCompletionOrAroundTheLoop) {
    const std::string path = testsupport::scratchDirectory("videos") + "red_green.mp4";
    if (!writeTestVideo(path, 10, 10)) GTEST_SKIP() << "no MPEG-4 encoder or mp4 muxer here";

    VideoPlayer* player = makePlayer(path);
    EXPECT_FALSE(player->hasFrame());
    player->play();
    // No step has run yet, so `play` itself must have decoded this frame.
    ASSERT_TRUE(player->hasFrame()); // the first frame shows at once
    EXPECT_EQ(player->getVideoSize(), Size(64, 48));
    // The wide tolerance of 40 allows for lossy compression and the conversion from YUV to RGB.
    EXPECT_TRUE(testsupport::colorNear(middlePixel(player), Color4B(255, 0, 0, 255), 40));
    run(0.7f);
    EXPECT_TRUE(testsupport::colorNear(middlePixel(player), Color4B(0, 255, 0, 255), 40));
    EXPECT_EQ(events, "playing ");
    // Brings the total to about 1.2 seconds, past the end of the one second clip.
    run(0.5f);
    EXPECT_EQ(events, "playing completed ");
    EXPECT_FALSE(player->isPlaying());
    EXPECT_TRUE(player->hasFrame()); // the last frame stays up

    // Play again from the start; pause holds the clock; stop clears the picture.
    events.clear();
    player->play();
    EXPECT_TRUE(testsupport::colorNear(middlePixel(player), Color4B(255, 0, 0, 255), 40));
    run(0.2f);
    player->pause();
    const float held = player->getCurrentTime();
    // Longer than what is left of the clip, so a clock that kept running would show.
    run(1.0f);
    EXPECT_FLOAT_EQ(player->getCurrentTime(), held);
    player->resume();
    player->stop();
    EXPECT_FALSE(player->hasFrame());
    EXPECT_EQ(events, "playing paused playing stopped ");

    // Looping: it goes round and round and never completes.
    events.clear();
    player->setLooping(true);
    player->play();
    // About two and a half rounds, yet the time must stay below the clip's one second and no
    // "completed" may appear.
    run(2.5f);
    EXPECT_TRUE(player->isPlaying());
    EXPECT_LT(player->getCurrentTime(), 1.0f);
    EXPECT_EQ(events, "playing ");

    // Seeking back to the start shows the first frame again.
    player->seekTo(0.0f);
    EXPECT_TRUE(testsupport::colorNear(middlePixel(player), Color4B(255, 0, 0, 255), 40));

    // A file cut in the middle plays what it has and never crashes.
    const std::string bytes = readBytes(path);
    const std::string cut = testsupport::scratchDirectory("videos") + "cut.mp4";
    writeBytes(cut, bytes.substr(0, bytes.size() / 2));
    VideoPlayer* partial = makePlayer(cut);
    ::testing::internal::CaptureStderr();
    partial->play();
    run(1.5f);
    ::testing::internal::GetCapturedStderr();
    // Only the end state is checked: 1.5 seconds outlast the whole clip, so the player must be
    // idle whether or not the cut file could be opened.
    EXPECT_FALSE(partial->isPlaying());
}
