#pragma once

// Draws the stand-in for an advert while it plays. The desktop adverts drive it; a presenter
// draws nothing when there is no screen (headless runs, tests).
class IAdvertPresenter {
public:
    enum class Kind { Interstitial, RewardedVideo };

    virtual ~IAdvertPresenter() = default;

    // Covers the screen; the advert lasts `seconds`.
    virtual void show(Kind kind, float seconds) = 0;
    // Seconds left, called every frame while it plays.
    virtual void update(float secondsLeft) = 0;
    virtual void hide() = 0;
};
