/*
 * Reads a video file through FFmpeg and hands out its frames as RGBA pictures with times in
 * seconds from the stream's start. After open, decodeNext fills a pending frame and gives its
 * time, promote makes that frame the current one, and convertCurrent writes the current one to the
 * caller's buffer. Keeping the two apart lets a caller decode ahead and go on showing the old
 * picture until the next is due. seek empties both, so a decodeNext and a promote must follow
 * before there is a picture again.
 */
#include "engine/ui/VideoDecoder.h"

#include "engine/render/Image.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace engine {

namespace {

// Damaged packets in a row after which the stream counts as over.
constexpr int MAX_CONSECUTIVE_ERRORS = 64;

std::string avError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof(text));
    return text;
}

} // namespace

// Owns the FFmpeg objects of one open file. The release functions accept null members, so an early
// return from open can drop a half-built State at any stage.
struct VideoDecoder::State {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwsContext* scaler = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* pending = nullptr;
    AVFrame* current = nullptr;
    int stream = -1;
    double timeBase = 0.0;
    double startTime = 0.0; // the stream's first timestamp, in seconds
    double frameDuration = 1.0 / 30.0;
    bool pendingReady = false;
    bool currentReady = false;
    bool draining = false; // the file is read; the decoder gives up what it still holds
    bool finished = false;

    ~State() {
        sws_freeContext(scaler);
        av_frame_free(&pending);
        av_frame_free(&current);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
};

VideoDecoder::VideoDecoder() = default;
VideoDecoder::~VideoDecoder() = default;

bool VideoDecoder::isOpen() const {
    return _s != nullptr;
}

void VideoDecoder::close() {
    _s.reset();
}

int VideoDecoder::width() const {
    return _s ? _s->codec->width : 0;
}

int VideoDecoder::height() const {
    return _s ? _s->codec->height : 0;
}

double VideoDecoder::frameDuration() const {
    return _s ? _s->frameDuration : 0.0;
}

bool VideoDecoder::open(const std::string& fullPath, std::string& error) {
    // The old file goes first, so a failed open leaves the decoder closed.
    close();
    if (fullPath.empty()) {
        error = "no file name";
        return false;
    }
    auto s = std::make_unique<State>();
    // Local files only: a name must not turn into a network request, and a playlist inside
    // the container must not pull in anything else.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const std::string url = "file:" + fullPath;
    int rc = avformat_open_input(&s->format, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (rc < 0) {
        error = avError(rc);
        return false;
    }
    rc = avformat_find_stream_info(s->format, nullptr);
    if (rc < 0) {
        error = avError(rc);
        return false;
    }
    const AVCodec* decoder = nullptr;
    s->stream = av_find_best_stream(s->format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (s->stream < 0 || !decoder) {
        error = "no decodable video stream";
        return false;
    }
    AVStream* stream = s->format->streams[s->stream];
    s->codec = avcodec_alloc_context3(decoder);
    if (!s->codec || avcodec_parameters_to_context(s->codec, stream->codecpar) < 0) {
        error = "cannot set up the decoder";
        return false;
    }
    rc = avcodec_open2(s->codec, decoder, nullptr);
    if (rc < 0) {
        error = avError(rc);
        return false;
    }
    const int w = s->codec->width, h = s->codec->height;
    if (w <= 0 || h <= 0 || w > Image::MAX_DIMENSION || h > Image::MAX_DIMENSION) {
        error = "picture size " + std::to_string(w) + "x" + std::to_string(h) + " not supported";
        return false;
    }
    s->timeBase = av_q2d(stream->time_base);
    // Falls back to microseconds when the time base is zero or not a number; seek divides by it.
    if (!(s->timeBase > 0.0)) s->timeBase = 1.0 / AV_TIME_BASE;
    // A stream need not begin at 0; this offset is taken off frame times and added back in seek.
    if (stream->start_time != AV_NOPTS_VALUE) s->startTime = stream->start_time * s->timeBase;
    const AVRational rate =
        stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
    // Frame rate inverted: 30000/1001 gives about 0.0334 seconds. With no usable rate the default
    // of 1/30 stays.
    if (rate.num > 0 && rate.den > 0) s->frameDuration = av_q2d(av_inv_q(rate));
    s->packet = av_packet_alloc();
    s->pending = av_frame_alloc();
    s->current = av_frame_alloc();
    if (!s->packet || !s->pending || !s->current) {
        error = "out of memory";
        return false;
    }
    // Published once everything is ready, so a non-null _s means that the codec, packet and frames
    // exist.
    _s = std::move(s);
    return true;
}

// Asks the decoder for a frame first and feeds it a packet when it has none, until a frame comes
// out, the stream ends or errors pile up. The previous pending frame is lost unless it was
// promoted.
bool VideoDecoder::decodeNext(double& seconds) {
    if (!_s || _s->finished) return false;
    State& s = *_s;
    av_frame_unref(s.pending);
    s.pendingReady = false;
    int errors = 0;
    while (true) {
        const int rc = avcodec_receive_frame(s.codec, s.pending);
        if (rc == 0) {
            int64_t ts = s.pending->best_effort_timestamp;
            if (ts == AV_NOPTS_VALUE) ts = s.pending->pts;
            // With a time base of 1/1000 and a start of 0.5, timestamp 2500 gives 2.0 seconds. A
            // frame without a timestamp gets 0.
            seconds = ts == AV_NOPTS_VALUE ? 0.0 : ts * s.timeBase - s.startTime;
            if (seconds < 0.0) seconds = 0.0;
            s.pendingReady = true;
            return true;
        }
        if (rc == AVERROR_EOF) {
            s.finished = true;
            return false;
        }
        // EAGAIN just asks for more input and does not count. The 65th error ends the stream; a
        // packet the decoder accepts sets the count back to 0.
        if (rc != AVERROR(EAGAIN) && ++errors > MAX_CONSECUTIVE_ERRORS) {
            s.finished = true;
            return false;
        }
        if (s.draining) {
            // A decoder that neither gives frames nor says it is done after the flush.
            if (rc == AVERROR(EAGAIN)) {
                s.finished = true;
                return false;
            }
            continue;
        }
        // The decoder wants more input.
        const int read = av_read_frame(s.format, s.packet);
        // End of file and read errors are treated alike: a null packet puts the decoder into
        // draining, and the loop goes on to collect the frames it still holds.
        if (read < 0) {
            avcodec_send_packet(s.codec, nullptr); // flush what it still holds
            s.draining = true;
            continue;
        }
        // Packets of other streams, such as sound, are read and dropped.
        if (s.packet->stream_index == s.stream) {
            const int sent = avcodec_send_packet(s.codec, s.packet);
            if (sent < 0 && sent != AVERROR(EAGAIN) && ++errors > MAX_CONSECUTIVE_ERRORS) {
                av_packet_unref(s.packet);
                s.finished = true;
                return false;
            }
            if (sent == 0) errors = 0;
        }
        // The packet is reused for the next read, so its data has to be released on each pass.
        av_packet_unref(s.packet);
    }
}

void VideoDecoder::promote() {
    if (!_s || !_s->pendingReady) return;
    // The move overwrites its destination, so the old picture must be released first. The pixel
    // buffers change hands without being copied, and pending is left empty.
    av_frame_unref(_s->current);
    av_frame_move_ref(_s->current, _s->pending);
    _s->pendingReady = false;
    _s->currentReady = true;
}

bool VideoDecoder::hasCurrent() const {
    return _s && _s->currentReady;
}

// The buffer must hold width x height x 4 bytes; rows are written top to bottom with no padding.
bool VideoDecoder::convertCurrent(uint8_t* rgba) {
    if (!_s || !_s->currentReady || !rgba) return false;
    State& s = *_s;
    AVFrame* f = s.current;
    // A stream may change size mid-way; only frames of the opened size are shown.
    if (f->width != s.codec->width || f->height != s.codec->height) return false;
    // Reuses the scaler while size and pixel format stay the same and builds a new one when they
    // change.
    s.scaler = sws_getCachedContext(s.scaler, f->width, f->height,
                                    static_cast<AVPixelFormat>(f->format), f->width, f->height,
                                    AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!s.scaler) return false;
    uint8_t* planes[4] = {rgba, nullptr, nullptr, nullptr};
    int strides[4] = {f->width * 4, 0, 0, 0};
    return sws_scale(s.scaler, f->data, f->linesize, 0, f->height, planes, strides) > 0;
}

bool VideoDecoder::seek(double seconds) {
    if (!_s) return false;
    State& s = *_s;
    if (seconds < 0.0) seconds = 0.0;
    // The reverse of the time sum in decodeNext: 2.0 seconds with a start of 0.5 and a time base
    // of 1/1000 gives 2500.
    const auto ts = static_cast<int64_t>((seconds + s.startTime) / s.timeBase);
    // Backward lands on a key frame at or before the time, so the next decoded frames may be
    // earlier than asked for.
    int rc = av_seek_frame(s.format, s.stream, ts, AVSEEK_FLAG_BACKWARD);
    // When seeking by time fails, tries to go back to the first byte of the file; success there
    // also returns true.
    if (rc < 0) rc = av_seek_frame(s.format, -1, 0, AVSEEK_FLAG_BYTE | AVSEEK_FLAG_BACKWARD);
    // Drops frames decoded from the old position and lets a drained decoder take packets again.
    avcodec_flush_buffers(s.codec);
    av_frame_unref(s.pending);
    av_frame_unref(s.current);
    s.pendingReady = s.currentReady = false;
    // Cleared so that decoding can resume after the stream had ended.
    s.draining = s.finished = false;
    return rc >= 0;
}

} // namespace engine
