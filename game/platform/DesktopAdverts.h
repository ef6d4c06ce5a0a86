#pragma once

#include "game/platform/AdvertPresenter.h"

#include <deque>
#include <memory>
#include <string>

// Simulated adverts for the desktop build. An interstitial and a rewarded video become
// available a few seconds after start; showing one covers the screen with a short countdown,
// after which the native callbacks run as the phone's advert helper would call them (a rewarded
// video reports "completed", then "closed"), and the next advert of that kind loads a few
// seconds later. All timing runs on the director's scheduler, so it follows Director::step.
class DesktopAdverts : public std::enable_shared_from_this<DesktopAdverts> {
public:
    struct Timing {
        float loadDelay = 3.0f;     // from start, or from the end of the last advert of the kind
        float interstitial = 3.0f;  // length of an interstitial
        float rewardedVideo = 5.0f; // length of a rewarded video
    };

    using Kind = IAdvertPresenter::Kind;

    // presenter may be null (nothing is drawn).
    static std::shared_ptr<DesktopAdverts> create(Timing timing,
                                                  std::shared_ptr<IAdvertPresenter> presenter);
    ~DesktopAdverts();

    // Schedules the first load of both kinds.
    void start();
    // Plays one advert; one that arrives while another plays waits for it to end.
    void play(Kind kind);

    bool isPlaying() const { return _playing; }

private:
    DesktopAdverts(Timing timing, std::shared_ptr<IAdvertPresenter> presenter);

    void scheduleLoad(Kind kind);
    void begin(Kind kind);
    void tick(float dt);
    void finish();
    std::string key(const char* what) const;

    Timing _timing;
    std::shared_ptr<IAdvertPresenter> _presenter;
    std::deque<Kind> _waiting;
    bool _playing = false;
    Kind _current = Kind::Interstitial;
    float _elapsed = 0.0f;
    float _duration = 0.0f;
    unsigned _id;
    unsigned _plays = 0;
    std::string _countdownKey;
};
