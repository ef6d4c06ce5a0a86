#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace engine {

// The video stream of a file, decoded one frame at a time (libavformat / libavcodec) and
// converted to RGBA (libswscale). Only local files are opened: no network protocol and no
// other file named inside the container is followed. Damaged packets are skipped; a stream
// that keeps failing ends as if it were over.
//
// Frames come in two slots: decodeNext() fills the pending one, promote() makes it the
// current one, convertCurrent() writes the current one as pixels. A player can thus decode
// ahead to find the frame that is due and convert only that one.
class VideoDecoder {
public:
    VideoDecoder();
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    // Opens a file by full path. False (with the reason in `error`) when it cannot be read,
    // holds no decodable video, or its pictures are empty or larger than the image limit.
    bool open(const std::string& fullPath, std::string& error);
    void close();
    bool isOpen() const;

    int width() const;
    int height() const;
    // Seconds a frame stays up when the file does not say (1 / frame rate).
    double frameDuration() const;

    // Decodes the next frame into the pending slot and gives its time in seconds from the
    // start of the stream. False at the end of the stream.
    bool decodeNext(double& seconds);
    void promote();
    bool hasCurrent() const;
    // Writes the current frame as width() x height() RGBA rows, top first.
    bool convertCurrent(uint8_t* rgba);

    // Goes back to the first frame at or before `seconds` (0: the start); both slots empty.
    bool seek(double seconds);

private:
    struct State;
    std::unique_ptr<State> _s;
};

} // namespace engine
