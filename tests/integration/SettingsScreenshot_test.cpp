// The settings scene as a player sees it, drawn on the offscreen back end with the shipped
// pictures and font: the panel over the floor, the volume bars filled as far as the volumes go,
// the fullscreen toggle green when on and grey when off.
#include "engine/director/Director.h"
#include "engine/platform/SettingsStore.h"
#include "engine/render/Image.h"
#include "engine/scene/Label.h"
#include "engine/ui/Button.h"
#include "engine/ui/Widget.h"
#include "game/app/GameSounds.h"
#include "game/app/ResourcePaths.h"
#include "game/config/User.h"
#include "game/menus/SettingsMenu.h"
#include "support/Screenshot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

using engine::Color4B;
using engine::Rect;
using engine::Vec2;
using testsupport::PixelRect;

namespace {

class SettingsScreenshotTest : public testsupport::OffscreenTest {
protected:
    SettingsScreenshotTest() : OffscreenTest(1280, 720) {}

    void SetUp() override {
        OffscreenTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        User::resetToDefaults();
        ResourcePaths::addSearchPaths(std::string(ZORVO_SOURCE_DIR) + "/resources");
        _savedStore = engine::SettingsStore::shared().getFilePath();
        _dir = testsupport::scratchDirectory("settings-shot");
        std::filesystem::remove(_dir + "settings.json");
        engine::SettingsStore::setSharedPath(_dir + "settings.json");
        GameSounds::use(nullptr, nullptr);
    }

    void TearDown() override {
        if (!_savedStore.empty()) engine::SettingsStore::setSharedPath(_savedStore);
        User::resetToDefaults();
        OffscreenTest::TearDown();
    }

    // Share of the pixels of a region for which `is` holds.
    static double shareOf(const engine::Image& image, const PixelRect& r,
                          const std::function<bool(const Color4B&)>& is) {
        size_t n = 0;
        for (int y = r.y; y < r.y + r.height; ++y)
            for (int x = r.x; x < r.x + r.width; ++x) n += is(image.pixel(x, y)) ? 1 : 0;
        return static_cast<double>(n) / (static_cast<double>(r.width) * r.height);
    }

    // The pixels of a part of a volume bar: from `from` to `to` of its length, in height the
    // band under the fill's light stripe.
    PixelRect barPart(const SettingsMenu::VolumeRow& row, float from, float to) const {
        const engine::Size size = row.slider->getContentSize();
        const Vec2 low =
            row.slider->convertToWorldSpace(Vec2(size.width * from, size.height * 0.2f));
        const Vec2 high =
            row.slider->convertToWorldSpace(Vec2(size.width * to, size.height * 0.4f));
        return pixelRectOf(Rect(low.x, low.y, high.x - low.x, high.y - low.y));
    }

    // Inside a button, left of its title, half way up.
    PixelRect buttonFace(const engine::Button* button) const {
        const float half = button->getContentSize().height * 0.5f;
        const Vec2 p = button->convertToWorldSpace(Vec2(10.0f, half - 6.0f));
        return pixelRectOf(Rect(p.x, p.y, 12.0f, 12.0f));
    }

private:
    std::string _savedStore;
    std::string _dir;
};

bool isOrange(const Color4B& c) {
    return c.r > 200 && c.g > 90 && c.g < 230 && c.b < 120;
}
bool isDark(const Color4B& c) {
    return c.r < 40 && c.g < 45 && c.b < 60;
}
bool isGreen(const Color4B& c) {
    return c.g > c.r + 40 && c.g > c.b + 60;
}
bool isGrey(const Color4B& c) {
    const int lo = std::min({c.r, c.g, c.b});
    const int hi = std::max({c.r, c.g, c.b});
    return hi - lo < 30 && hi > 70;
}
bool isLight(const Color4B& c) {
    return c.r > 200 && c.g > 200 && c.b > 200;
}

} // namespace

TEST_F(SettingsScreenshotTest, VolumesFullscreenAndTheWayBackAreDrawnAsSet) {
    engine::SettingsStore& store = engine::SettingsStore::shared();
    store.setDouble(GameSounds::MUSIC_VOLUME_KEY, 0.25);
    store.setBool(SettingsMenu::FULLSCREEN_KEY, true);
    SettingsMenu* settings = SettingsMenu::create();
    ASSERT_NE(settings, nullptr);
    engine::Director::getInstance()->pushScene(settings);
    render();
    const engine::Image shot = render(0.1f);
    keep(shot, "settings_scene");

    // The title in white over the panel, centred at the top.
    EXPECT_GT(shareOf(shot, pixelRectOf(Rect(540, 620, 200, 40)), isLight), 0.1) << "title";

    // The panel is a darker plate over the floor: an empty corner of it against open floor.
    auto brightness = [&](const PixelRect& r) {
        double sum = 0.0;
        for (int y = r.y; y < r.y + r.height; ++y)
            for (int x = r.x; x < r.x + r.width; ++x) {
                const Color4B p = shot.pixel(x, y);
                sum += (p.r + p.g + p.b) / 3.0;
            }
        return sum / (static_cast<double>(r.width) * r.height);
    };
    const engine::Node* panel = settings->getEffectsRow().slider->getParent();
    ASSERT_NE(panel, nullptr);
    const Vec2 corner = panel->convertToWorldSpace(Vec2(panel->getContentSize().width - 200, 12));
    const double plate = brightness(pixelRectOf(Rect(corner.x, corner.y, 120, 14)));
    const double floor = brightness(pixelRectOf(Rect(20, 300, 120, 100)));
    EXPECT_LT(plate, floor - 5.0) << plate << " vs " << floor;

    // Effects at the default 80 %, music at 25 %: filled that far, the groove beyond.
    const auto& effects = settings->getEffectsRow();
    const auto& music = settings->getMusicRow();
    EXPECT_GT(shareOf(shot, barPart(effects, 0.1f, 0.7f), isOrange), 0.9);
    EXPECT_GT(shareOf(shot, barPart(effects, 0.86f, 0.94f), isDark), 0.9);
    EXPECT_GT(shareOf(shot, barPart(music, 0.08f, 0.18f), isOrange), 0.9);
    EXPECT_GT(shareOf(shot, barPart(music, 0.32f, 0.9f), isDark), 0.9);
    // The percentages beside them, in the game's orange.
    ASSERT_NE(effects.percent, nullptr);
    const Rect label = effects.percent->getBoundingBox();
    const Vec2 at = panel->convertToWorldSpace(label.origin);
    EXPECT_GT(
        shareOf(shot, pixelRectOf(Rect(at.x, at.y, label.size.width, label.size.height)), isOrange),
        0.05);

    // The toggle is green while on and grey once tapped off.
    engine::Button* toggle = settings->getFullscreenToggle();
    ASSERT_NE(toggle, nullptr);
    EXPECT_GT(shareOf(shot, buttonFace(toggle), isGreen), 0.8);
    settings->setFullscreen(false);
    const engine::Image off = render(0.1f);
    keep(off, "settings_scene_off");
    EXPECT_GT(shareOf(off, buttonFace(toggle), isGrey), 0.8);
    EXPECT_FALSE(store.getBool(SettingsMenu::FULLSCREEN_KEY, true));

    // The way back: the round exit picture at the bottom centre is drawn (not floor).
    EXPECT_LT(shareOf(shot, pixelRectOf(Rect(625, 65, 30, 30)), isDark), 0.2);

    // The tutorial reset says so beside its button, and effects at silence grey out their -.
    settings->resetTutorial();
    settings->setEffectsVolume(0.0);
    render(0.2f);
    const engine::Image reset = render(0.2f);
    keep(reset, "settings_scene_reset");
    engine::Label* done = settings->getTutorialResetDone();
    ASSERT_NE(done, nullptr);
    const Rect doneBox = done->getBoundingBox();
    const Vec2 doneAt = panel->convertToWorldSpace(doneBox.origin);
    const PixelRect doneRegion =
        pixelRectOf(Rect(doneAt.x, doneAt.y, doneBox.size.width, doneBox.size.height));
    auto isCaption = [](const Color4B& c) { return c.r > 120 && isGrey(c); };
    EXPECT_GT(shareOf(reset, doneRegion, isCaption), 0.05);
    EXPECT_LT(shareOf(off, doneRegion, isCaption), 0.01);
    EXPECT_GT(shareOf(reset, barPart(effects, 0.05f, 0.95f), isDark), 0.9);
}
