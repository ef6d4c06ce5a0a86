#pragma once

#include "engine/ui/VideoDecoder.h"
#include "engine/ui/Widget.h"

#include <functional>
#include <memory>
#include <string>

namespace engine {

class Texture2D;

// Plays the picture of a video file inside its content box, one frame at a time as the
// frame clock advances (update(dt) while playing). The sound track, if any, is not played.
// In the browser the page's own video element plays it, laid over the canvas at the box.
//
// The file is found through the search paths and opened on the first play (or seek). A file
// that cannot be found, opened or decoded shows nothing: it is reported once on stderr and
// the player stays silent (no events) until another file is set. A stream damaged part-way
// ends where the damage starts.
//
// With keep-aspect-ratio on (the default) the picture is fitted inside the box and centred;
// off, it is stretched to the box. The widget's colour and opacity tint it.
class VideoPlayer : public Widget {
public:
    enum class EventType : uint8_t { PLAYING, PAUSED, STOPPED, COMPLETED };
    using EventCallback = std::function<void(Ref* sender, EventType type)>;

    static VideoPlayer* create();

    VideoPlayer();
    ~VideoPlayer() override;
    bool init() override;

    // Stops any playback and forgets the previous file (and its failure).
    void setFileName(const std::string& name);
    const std::string& getFileName() const { return _fileName; }

    // From the start when stopped or completed, from where it was when paused.
    void play();
    void pause();
    void resume();
    // Back to the start, showing nothing.
    void stop();
    // Shows the frame at `seconds` (clamped at 0) and continues from there.
    void seekTo(float seconds);

    bool isPlaying() const { return _state == State::PLAYING; }
    void setLooping(bool looping) { _looping = looping; }
    bool isLooping() const { return _looping; }
    void setKeepAspectRatioEnabled(bool enabled) { _keepAspect = enabled; }
    bool isKeepAspectRatioEnabled() const { return _keepAspect; }

    void addEventListener(EventCallback callback) { _eventCallback = std::move(callback); }

    // ---- what is shown ----
    bool hasFrame() const { return _hasFrame; }
    Texture2D* getTexture() const { return _texture; }
    // The picture's size in pixels (zero until a file is open).
    Size getVideoSize() const;
    // The frame clock in seconds from the start of the stream.
    float getCurrentTime() const { return static_cast<float>(_clock); }
    // Whether the current file could not be opened.
    bool hasFailed() const { return _failed; }

    void update(float dt) override;
    void draw(Renderer* renderer, const AffineTransform& worldTransform) override;

private:
    enum class State : uint8_t { IDLE, PLAYING, PAUSED, STOPPED, COMPLETED };

    // The controls, the events and the opening of the file are shared by both back ends
    // (VideoPlayerControls.cpp).
    bool ensureOpen();
    void emit(EventType type);

    // Each back end's own (VideoPlayer.cpp on the desktop, VideoPlayerBrowser.cpp in the page).
    bool backendIsOpen() const;
    // Opens the file at `path`; on failure `error` may say why (it holds a default).
    bool backendOpen(const std::string& path, std::string& error);
    // Forgets the open file and whatever was shown of it.
    void backendClose();
    void backendPlay();
    void backendPause();
    // Pauses and goes back to the start, showing nothing.
    void backendStop();
    // Puts the clock at `seconds` (at least 0); false when the stream was lost doing it.
    bool backendSeek(double seconds);
    bool rewind();
    // Moves the clock on by dt and brings the frame that is due onto the texture.
    void advance(double dt);
    void showCurrentFrame();

    std::string _fileName;
#ifdef __EMSCRIPTEN__
    // The page's <video> element that plays the file over the canvas (0: none yet).
    int _element = 0;
    bool _drawnSinceUpdate = false;
#else
    VideoDecoder _decoder;
#endif
    bool _failed = false;
    State _state = State::IDLE;
    bool _looping = false;
    bool _keepAspect = true;

    double _clock = 0.0;
#ifndef __EMSCRIPTEN__
    bool _nextReady = false; // the decoder holds a pending frame at _nextTime
    double _nextTime = 0.0;
    double _lastTime = 0.0; // time of the frame last made current
    bool _ended = false;    // the stream has no more frames
#endif

    Texture2D* _texture = nullptr; // one reference
    bool _hasFrame = false;

    EventCallback _eventCallback;
};

} // namespace engine
