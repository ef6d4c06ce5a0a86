/*
 * Runs adverts one at a time as timed steps on the scheduler. A load delay ends in a loaded
 * callback; play() starts a repeating countdown or queues behind the running one; tick() hands
 * over to finish(), which hides the overlay, schedules the next load and begins the next waiting
 * advert. Instances must be owned by a shared_ptr, because the schedules capture weak_from_this().
 */
#include "game/platform/DesktopAdverts.h"

#include "engine/director/Director.h"
#include "engine/director/Scheduler.h"
#include "game/platform/NativeCallbacks.h"

namespace {

engine::Scheduler* scheduler() {
    return engine::Director::getInstance()->getScheduler();
}

// Counts from 1 and keeps the schedule keys of two instances apart on the one shared scheduler.
unsigned nextInstanceId() {
    static unsigned counter = 0;
    return ++counter;
}

} // namespace

std::shared_ptr<DesktopAdverts>
DesktopAdverts::create(Timing timing, std::shared_ptr<IAdvertPresenter> presenter) {
    return std::shared_ptr<DesktopAdverts>(new DesktopAdverts(timing, std::move(presenter)));
}

DesktopAdverts::DesktopAdverts(Timing timing, std::shared_ptr<IAdvertPresenter> presenter)
    : _timing(timing), _presenter(std::move(presenter)), _id(nextInstanceId()) {}

// Pending schedules hold only a weak reference and lapse on their own; the overlay goes.
DesktopAdverts::~DesktopAdverts() {
    if (_playing && _presenter) _presenter->hide();
}

std::string DesktopAdverts::key(const char* what) const {
    return "desktop_adverts." + std::to_string(_id) + "." + what;
}

void DesktopAdverts::start() {
    scheduleLoad(Kind::Interstitial);
    scheduleLoad(Kind::RewardedVideo);
}

void DesktopAdverts::scheduleLoad(Kind kind) {
    std::weak_ptr<DesktopAdverts> weak = weak_from_this();
    scheduler()->schedule(
        [weak, kind](float) {
            // The callbacks below are static and would run without this object, so this check is
            // what stops a destroyed instance from announcing an advert.
            if (weak.expired()) return;
            if (kind == Kind::Interstitial)
                MoPubHelper::nativeOnInterstitialLoaded();
            else
                MoPubHelper::nativeOnRewardedVideoLoaded();
        },
        nullptr, 0.0f, 0, _timing.loadDelay, false,
        key(kind == Kind::Interstitial ? "load_interstitial" : "load_rewarded"));
}

void DesktopAdverts::play(Kind kind) {
    if (_playing) {
        _waiting.push_back(kind);
        return;
    }
    begin(kind);
}

void DesktopAdverts::begin(Kind kind) {
    // Set before show(), so that a play() made from inside the presenter queues instead of
    // starting a second countdown.
    _playing = true;
    _current = kind;
    _elapsed = 0.0f;
    _duration = kind == Kind::Interstitial ? _timing.interstitial : _timing.rewardedVideo;
    if (_presenter) _presenter->show(kind, _duration);
    std::weak_ptr<DesktopAdverts> weak = weak_from_this();
    // A fresh key per advert: the next one may start from inside this one's last tick.
    _countdownKey = key("countdown") + "." + std::to_string(++_plays);
    // The lambda needs its own copy: it uses the key once the object, and _countdownKey with it,
    // is gone.
    std::string countdown = _countdownKey;
    scheduler()->schedule(
        [weak, countdown](float dt) {
            // The locked pointer keeps the object alive through tick(), even if a callback run by
            // finish() drops the last other owner.
            if (std::shared_ptr<DesktopAdverts> self = weak.lock()) {
                self->tick(dt);
            } else {
                scheduler()->unschedule(countdown, nullptr);
            }
        },
        nullptr, 0.0f, engine::Scheduler::REPEAT_FOREVER, 0.0f, false, countdown);
}

void DesktopAdverts::tick(float dt) {
    // With a duration of 3 and ticks of 1 second, the presenter is told 2, then 1, and the third
    // tick finishes.
    _elapsed += dt;
    if (_elapsed < _duration) {
        if (_presenter) _presenter->update(_duration - _elapsed);
        return;
    }
    finish();
}

void DesktopAdverts::finish() {
    // Has to come before the callbacks, since an advert begun from one of them overwrites
    // _countdownKey.
    scheduler()->unschedule(_countdownKey, nullptr);
    if (_presenter) _presenter->hide();
    _playing = false;
    Kind done = _current;
    scheduleLoad(done);
    if (done == Kind::RewardedVideo) {
        // Completed sets the flag that closed passes to the game; in the other order a fully
        // watched video would be reported as unwatched.
        MoPubHelper::nativeOnRewardedVideoCompleted();
        MoPubHelper::nativeOnRewardedVideoClosed();
    }
    // The callbacks above may have asked for another advert; the queue keeps arrival order.
    if (!_playing && !_waiting.empty()) {
        Kind next = _waiting.front();
        _waiting.pop_front();
        begin(next);
    }
}
