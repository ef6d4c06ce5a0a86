#include "game/menus/SettingsMenu.h"

#include "MenuFixture.h"
#include "engine/audio/AudioEngine.h"
#include "engine/audio/RecordingAudioBackend.h"
#include "engine/render/NullRenderer.h"
#include "engine/scene/Sprite.h"
#include "engine/ui/Scale9Sprite.h"
#include "game/app/GameSounds.h"
#include "game/menus/MainMenu.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using engine::RecordingAudioBackend;

namespace {

// A back end with a window to switch: it remembers what it was asked.
class FakeWindowRenderer : public engine::NullRenderer {
public:
    FakeWindowRenderer() : NullRenderer(1280, 720) {}
    bool setFullscreen(bool fullscreen) override {
        requests.push_back(fullscreen);
        _fullscreen = fullscreen;
        return true;
    }
    bool isFullscreen() const override { return _fullscreen; }

    std::vector<bool> requests;
    bool _fullscreen = false;
};

// The menu fixture with the game's sounds on a recording engine (over the fixture's settings
// store, on a clock the test moves) and the director drawing on a window it can switch.
class SettingsMenuTest : public MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        auto backend = std::make_unique<RecordingAudioBackend>();
        rec = backend.get();
        audio = std::make_unique<engine::AudioEngine>(std::move(backend), [this] { return now; });
        GameSounds::use(audio.get(), nullptr);
        GameSounds::clearListenerView();
        director->setRenderer(&window);
    }
    void TearDown() override {
        director->setRenderer(nullptr);
        MenuTest::TearDown();
        GameSounds::use(nullptr, nullptr);
        audio.reset();
    }

    // The settings opened from the menu's gear.
    SettingsMenu* openSettings(MainMenu* menu) {
        EXPECT_TRUE(tap(menu->getSettingsButton()));
        director->step(0.0f);
        auto* settings = dynamic_cast<SettingsMenu*>(director->getRunningScene());
        EXPECT_NE(settings, nullptr);
        return settings;
    }

    // A tap a little later than the last one, so the click's rate limit never swallows it.
    bool tapLater(const engine::Node* node) {
        now += 1.0;
        return tap(node);
    }

    // The screen point at `fraction` of a volume bar's length, half way up.
    static engine::Vec2 alongBar(const SettingsMenu::VolumeRow& row, float fraction) {
        const engine::Size size = row.slider->getContentSize();
        return row.slider->convertToWorldSpace(
            engine::Vec2(size.width * fraction, size.height * 0.5f));
    }

    static std::string percentOf(const SettingsMenu::VolumeRow& row) {
        return row.percent ? row.percent->getString() : "";
    }

    // The last effect heard, or a silent default.
    RecordingAudioBackend::Call lastEffect() const {
        const auto plays = rec->effectPlays();
        return plays.empty() ? RecordingAudioBackend::Call{} : plays.back();
    }

    int musicStarts() const {
        int n = 0;
        for (const auto& call : rec->calls)
            n += call.kind == RecordingAudioBackend::Kind::PLAY_MUSIC;
        return n;
    }

    FakeWindowRenderer window;
    RecordingAudioBackend* rec = nullptr;
    std::unique_ptr<engine::AudioEngine> audio;
    double now = 100.0;
};

} // namespace

TEST_F(SettingsMenuTest, EverySettingIsKeptAndShownByTheNextVisit) {
    store().setBool(SettingsMenu::COMPLETED_TUTORIAL_KEY, true);
    MainMenu* menu = showMenu();
    ASSERT_TRUE(User::COMPLETED_TUTORIAL);
    SettingsMenu* settings = openSettings(menu);
    ASSERT_NE(settings, nullptr);

    // What a fresh install starts with.
    const auto& effects = settings->getEffectsRow();
    const auto& music = settings->getMusicRow();
    EXPECT_EQ(percentOf(effects), "80%");
    EXPECT_EQ(percentOf(music), "50%");
    ASSERT_NE(settings->getFullscreenToggle(), nullptr);
    EXPECT_EQ(settings->getFullscreenToggle()->getTitleText(), "Off");
    ASSERT_NE(settings->getTutorialResetDone(), nullptr);
    EXPECT_FALSE(settings->getTutorialResetDone()->isVisible());

    // Effects by the steppers: up one tenth, then down three.
    ASSERT_TRUE(tapLater(effects.up));
    EXPECT_EQ(percentOf(effects), "90%");
    for (int i = 0; i < 3; ++i) tapLater(effects.down);
    EXPECT_EQ(percentOf(effects), "60%");
    // Music by a tap on its bar, a quarter of the way along; the fill shows it.
    now += 1.0;
    ASSERT_TRUE(tap(alongBar(music, 0.25f)));
    EXPECT_EQ(percentOf(music), "25%");
    ASSERT_NE(music.fill, nullptr);
    EXPECT_FLOAT_EQ(music.fill->getContentSize().width,
                    music.slider->getContentSize().width * 0.25f);
    // The window goes fullscreen at once.
    ASSERT_TRUE(tapLater(settings->getFullscreenToggle()));
    EXPECT_EQ(settings->getFullscreenToggle()->getTitleText(), "On");
    EXPECT_EQ(window.requests, std::vector<bool>{true});
    // The tutorial comes back, with a word that it did.
    ASSERT_TRUE(tapLater(settings->getTutorialResetButton()));
    EXPECT_TRUE(settings->getTutorialResetDone()->isVisible());
    EXPECT_FALSE(User::COMPLETED_TUTORIAL);
    // The volumes are heard at once.
    EXPECT_FLOAT_EQ(audio->getEffectsVolume(), 0.6f);
    EXPECT_FLOAT_EQ(audio->getMusicVolume(), 0.25f);

    pressBack();
    director->step(0.0f);
    ASSERT_EQ(director->getRunningScene(), menu);

    // Everything was written through: the file read afresh holds it.
    store().reload();
    EXPECT_DOUBLE_EQ(store().getDouble(GameSounds::SFX_VOLUME_KEY, -1.0), 0.6);
    EXPECT_DOUBLE_EQ(store().getDouble(GameSounds::MUSIC_VOLUME_KEY, -1.0), 0.25);
    EXPECT_TRUE(store().getBool(SettingsMenu::FULLSCREEN_KEY));
    EXPECT_TRUE(SettingsMenu::isFullscreenStored());
    EXPECT_TRUE(store().hasKey(SettingsMenu::COMPLETED_TUTORIAL_KEY));
    EXPECT_FALSE(store().getBool(SettingsMenu::COMPLETED_TUTORIAL_KEY, true));

    // The next visit shows what is stored, even with the window back in a window.
    window._fullscreen = false;
    SettingsMenu* again = openSettings(menu);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(percentOf(again->getEffectsRow()), "60%");
    EXPECT_EQ(percentOf(again->getMusicRow()), "25%");
    EXPECT_EQ(again->getFullscreenToggle()->getTitleText(), "On");
    EXPECT_FALSE(again->getTutorialResetDone()->isVisible());
    // And turning it off again asks the window for that.
    tapLater(again->getFullscreenToggle());
    EXPECT_EQ(window.requests, (std::vector<bool>{true, false}));
    EXPECT_FALSE(SettingsMenu::isFullscreenStored());
}

TEST_F(SettingsMenuTest, AWindowAlreadyFullscreenShowsTheToggleOn) {
    // Started with --fullscreen: nothing stored, but the window fills the screen.
    window._fullscreen = true;
    SettingsMenu* settings = openSettings(showMenu());
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->isFullscreenOn());
    EXPECT_EQ(settings->getFullscreenToggle()->getTitleText(), "On");
    EXPECT_TRUE(window.requests.empty());
}

TEST_F(SettingsMenuTest, VolumeStepsAndDragsStayWithinSilenceAndFull) {
    SettingsMenu* settings = openSettings(showMenu());
    ASSERT_NE(settings, nullptr);
    const auto& effects = settings->getEffectsRow();

    // Each step is followed by a click at the new level.
    tapLater(effects.up);
    EXPECT_FLOAT_EQ(lastEffect().volume, 0.9f);
    tapLater(effects.up);
    EXPECT_EQ(percentOf(effects), "100%");
    EXPECT_FALSE(effects.up->isEnabled()) << "nothing above full";
    EXPECT_TRUE(effects.down->isEnabled());

    // A drag runs past either end of the bar and stops at silence or full; the value snaps to
    // twentieths on the way.
    struct Drag {
        float from, to;
        const char* shown;
    };
    for (const Drag& d :
         {Drag{0.5f, 1.7f, "100%"}, Drag{0.5f, -0.4f, "0%"}, Drag{0.1f, 0.33f, "35%"}}) {
        SCOPED_TRACE(d.to);
        now += 1.0;
        engine::EventDispatcher* events = director->getEventDispatcher();
        ASSERT_TRUE(events->dispatchTouchBegan(alongBar(effects, d.from)));
        events->dispatchTouchMoved(alongBar(effects, (d.from + d.to) * 0.5f));
        events->dispatchTouchMoved(alongBar(effects, d.to));
        events->dispatchTouchEnded(alongBar(effects, d.to));
        EXPECT_EQ(percentOf(effects), d.shown);
    }
    // A step from between two tenths lands on the next tenth in its direction.
    tapLater(effects.down);
    EXPECT_EQ(percentOf(effects), "30%");
    tapLater(effects.up);
    EXPECT_EQ(percentOf(effects), "40%");
}

TEST_F(SettingsMenuTest, VolumeZeroPlaysNothing) {
    MainMenu* menu = showMenu();
    ASSERT_EQ(musicStarts(), 1) << "the menu loop plays under the menu";
    SettingsMenu* settings = openSettings(menu);
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(musicStarts(), 1) << "the settings keep the menu's loop going";

    // Effects to silence with the - button, music with a drag to the bar's left end.
    while (settings->getEffectsRow().down->isEnabled()) tapLater(settings->getEffectsRow().down);
    EXPECT_EQ(percentOf(settings->getEffectsRow()), "0%");
    const auto& music = settings->getMusicRow();
    engine::EventDispatcher* events = director->getEventDispatcher();
    ASSERT_TRUE(events->dispatchTouchBegan(alongBar(music, 0.5f)));
    events->dispatchTouchMoved(alongBar(music, -0.2f));
    events->dispatchTouchEnded(alongBar(music, -0.2f));
    EXPECT_EQ(percentOf(music), "0%");
    EXPECT_FALSE(audio->isMusicPlaying());

    // From here on no tap, button or menu makes a sound, and the menu's loop stays off.
    rec->clearCalls();
    tapLater(settings->getFullscreenToggle());
    tapLater(settings->getTutorialResetButton());
    tapLater(settings->getEffectsRow().down);
    pressBack();
    director->step(0.0f);
    ASSERT_EQ(director->getRunningScene(), menu);
    tapLater(menu->getSettingsButton());
    director->step(0.0f);
    EXPECT_TRUE(rec->effectPlays().empty());
    EXPECT_EQ(musicStarts(), 0);

    // Music turned up again brings the menu's loop back.
    auto* last = dynamic_cast<SettingsMenu*>(director->getRunningScene());
    ASSERT_NE(last, nullptr);
    tapLater(last->getMusicRow().up);
    ASSERT_EQ(musicStarts(), 1);
    EXPECT_EQ(audio->getMusic(), GameSounds::MUSIC_MENU);
}

TEST_F(SettingsMenuTest, TheTutorialResetBringsHowToPlayBackOnTheNextPlay) {
    // Both the menu the settings were opened over and a menu built later (after the next
    // start, say) open the how-to-play dialog instead of the match.
    for (bool later : {false, true}) {
        SCOPED_TRACE(later);
        store().setBool(SettingsMenu::COMPLETED_TUTORIAL_KEY, true);
        store().flush();
        // With a video ready, a player past the tutorial sees the second play button.
        MoPubWrapper::_hasRewardedVideo = true;
        MainMenu* menu = showMenu();
        ASSERT_NE(menu->getWatchVideoButton(), nullptr);

        SettingsMenu* settings = openSettings(menu);
        ASSERT_NE(settings, nullptr);
        tapLater(settings->getTutorialResetButton());
        tapLater(settings->getTutorialResetButton()); // twice is as good as once
        pressBack();
        director->step(0.0f);
        ASSERT_EQ(director->getRunningScene(), menu);

        if (later) {
            store().reload();
            User::resetToDefaults();
            menu = showMenu();
        }
        // Until the tutorial is done again there is no play after an advert.
        EXPECT_EQ(menu->getWatchVideoButton(), nullptr);
        ASSERT_NE(menu->getPlayButton(), nullptr);
        ASSERT_TRUE(tap(menu->getPlayButton()));
        director->step(0.0f);
        EXPECT_TRUE(menu->isTutorialOpen());
        EXPECT_EQ(matchesStarted, 0);
    }
}

TEST_F(SettingsMenuTest, AResizeRecentresTheSettingsAndTheMenuUnderThem) {
    MainMenu* menu = showMenu();
    SettingsMenu* settings = openSettings(menu);
    ASSERT_NE(settings, nullptr);
    director->setFrameSize(800.0f, 600.0f); // 4:3: 960 x 720 visible
    director->step(0.0f);
    const engine::Size visible = director->getVisibleSize();
    ASSERT_FLOAT_EQ(visible.width, 960.0f);

    ASSERT_NE(settings->getBackground(), nullptr);
    EXPECT_FLOAT_EQ(settings->getBackground()->getTextureRect().size.width, 960.0f);
    const engine::Node* panel = settings->getEffectsRow().slider->getParent();
    const engine::Vec2 middle = panel->convertToWorldSpace(
        engine::Vec2(panel->getContentSize().width * 0.5f, panel->getContentSize().height * 0.5f));
    EXPECT_NEAR(middle.x, 480.0f, 0.5f);

    // The menu under them heard it as well: back on it, the gear is in this window's corner.
    settings->exitButtonHandler(nullptr);
    director->step(0.0f);
    ASSERT_EQ(director->getRunningScene(), menu);
    const engine::Node* gear = menu->getSettingsButton();
    const engine::Vec2 corner = gear->convertToWorldSpace(
        engine::Vec2(gear->getContentSize().width, gear->getContentSize().height));
    EXPECT_LE(corner.x, 960.5f);
    EXPECT_GT(corner.x, 900.0f);
}
