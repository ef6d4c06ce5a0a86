// The skin shop as a player sees it, drawn on the offscreen back end: the shipped catalogue,
// pictures and font, with the worn skin, an owned one and locked ones side by side.
#include "engine/director/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/SettingsStore.h"
#include "engine/render/Image.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Button.h"
#include "engine/ui/ScrollView.h"
#include "game/app/ResourcePaths.h"
#include "game/config/User.h"
#include "game/platform/MoPubWrapper.h"
#include "game/platform/Share.h"
#include "game/progression/MissionManager.h"
#include "game/progression/MissionsFile.h"
#include "game/progression/SkinsView.h"
#include "support/Screenshot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

using engine::Color4B;
using engine::Rect;
using testsupport::PixelRect;

namespace {

class SkinsViewScreenshotTest : public testsupport::OffscreenTest {
protected:
    SkinsViewScreenshotTest() : OffscreenTest(1280, 720) {}

    void SetUp() override {
        OffscreenTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        User::resetToDefaults();
        MoPubWrapper::resetState();
        Share::resetState();
        ResourcePaths::addSearchPaths(std::string(ZORVO_SOURCE_DIR) + "/resources");
        char pattern[] = "/tmp/zorvo-skinshot-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        _dir = pattern;
        store = std::make_unique<engine::SettingsStore>((_dir / "settings.json").string());
        missions = std::make_unique<MissionManager>(*store);
        const std::string text = engine::FileUtils::shared().getStringFromFile("missions.json");
        ASSERT_FALSE(text.empty());
        MissionsFile::parse(text, *missions);
        ASSERT_GT(missions->getMissionCount(), 8u);
    }

    void TearDown() override {
        OffscreenTest::TearDown();
        MoPubWrapper::resetState();
        User::resetToDefaults();
        missions.reset();
        store.reset();
        if (!_dir.empty()) std::filesystem::remove_all(_dir);
    }

    // Share of the pixels of a region whose colour is within `channel` of `color`.
    static double shareOf(const engine::Image& image, const PixelRect& region, const Color4B& color,
                          int channel) {
        const size_t matches = testsupport::countMatches(image, region, color, channel);
        return static_cast<double>(matches) / (region.width * region.height);
    }

    std::unique_ptr<engine::SettingsStore> store;
    std::unique_ptr<MissionManager> missions;

private:
    std::filesystem::path _dir;
};

struct Mean {
    double r = 0.0, g = 0.0, b = 0.0;
    double brightness() const { return (r + g + b) / 3.0; }
    // The largest difference of one channel.
    double distance(const Mean& o) const {
        return std::max({std::abs(r - o.r), std::abs(g - o.g), std::abs(b - o.b)});
    }
};

// The mean colour of a region (channels 0 to 255).
Mean meanColour(const engine::Image& image, const PixelRect& r) {
    Mean m;
    for (int y = r.y; y < r.y + r.height; ++y)
        for (int x = r.x; x < r.x + r.width; ++x) {
            const Color4B p = image.pixel(x, y);
            m.r += p.r;
            m.g += p.g;
            m.b += p.b;
        }
    const double n = static_cast<double>(r.width) * r.height;
    m.r /= n;
    m.g /= n;
    m.b /= n;
    return m;
}

double brightness(const engine::Image& image, const PixelRect& r) {
    return meanColour(image, r).brightness();
}

} // namespace

TEST_F(SkinsViewScreenshotTest, TheShelfShowsWornOwnedAndLockedSkinsApart) {
    // Pip (free) is worn, Blobby was won; the others are still locked, one half way there.
    User::CURR_SKIN_ID = 1;
    missions->completeMission(2, false);
    store->setInt("MISSION_5", 100);
    SkinsView* view = SkinsView::create(*missions, *store);
    ASSERT_NE(view, nullptr);
    engine::Director::getInstance()->pushScene(view);
    render();
    const engine::Image shot = render(0.1f);
    keep(shot, "skins_view");

    // The opening tab and its cards.
    ASSERT_EQ(view->getCurrentTab(), 0);
    ASSERT_GE(view->getItems().size(), 3u);

    // The grey shelf runs under the cards, between them and below them.
    const PixelRect gap = pixelRectOf(Rect(518, 100, 28, 300)); // between the first two cards
    EXPECT_GT(shareOf(shot, gap, Color4B{73, 74, 78, 255}, 6), 0.9) << "between the cards";
    const PixelRect under = pixelRectOf(Rect(0, 4, 1280, 30)); // under the cards
    EXPECT_GT(shareOf(shot, under, Color4B{73, 74, 78, 255}, 6), 0.9) << "under the cards";

    // Each card covers its 500 x 500 place on the shelf and is not shelf-coloured itself.
    for (size_t i = 0; i < 3; ++i) {
        const engine::Widget* card = view->getItems()[i];
        const Rect box = card->getBoundingBox();
        const engine::Vec2 origin =
            view->getScrollView()->getInnerContainer()->convertToWorldSpace(box.origin);
        EXPECT_NEAR(box.size.width, 500.0f, 0.01f);
        const PixelRect edge = pixelRectOf(Rect(origin.x + 20, origin.y + 200, 20, 100));
        EXPECT_LT(shareOf(shot, edge, Color4B{73, 74, 78, 255}, 6), 0.1) << "card " << i;
    }

    // The locked preview (card 3) is drawn darker than the owned ones (cards 1 and 2).
    auto previewRegion = [&](size_t i) {
        const engine::Widget* card = view->getItems()[i];
        const engine::Vec2 centre = card->convertToWorldSpace(engine::Vec2(250, 250));
        return pixelRectOf(Rect(centre.x - 60, centre.y - 60, 120, 120));
    };
    const double worn = brightness(shot, previewRegion(0));
    const double owned = brightness(shot, previewRegion(1));
    const double locked = brightness(shot, previewRegion(2));
    EXPECT_GT(owned, locked * 1.5) << owned << " vs " << locked;
    EXPECT_GT(worn, locked * 1.5) << worn << " vs " << locked;

    // The selected tab is drawn differently from the others: its button is disabled.
    const auto& tabs = view->getTabButtons();
    ASSERT_GE(tabs.size(), 2u);
    auto tabRegion = [&](size_t i) {
        const engine::Button* tab = tabs[i];
        // Left of the title, half way up.
        const float half = tab->getContentSize().height * 0.5f;
        const engine::Vec2 left = tab->convertToWorldSpace(engine::Vec2(8, half - 8));
        return pixelRectOf(Rect(left.x, left.y, 16, 16));
    };
    const Mean selected = meanColour(shot, tabRegion(0));
    const Mean other = meanColour(shot, tabRegion(1));
    EXPECT_GT(selected.distance(other), 20.0)
        << selected.r << "," << selected.g << "," << selected.b << " vs " << other.r << ","
        << other.g << "," << other.b;

    // Further along: a single-match mission, the share card and another mission.
    view->getScrollView()->jumpToPercentHorizontal(4.0f * 532.0f / 2976.0f * 100.0f);
    keep(render(0.1f), "skins_view_share");
}

TEST_F(SkinsViewScreenshotTest, LockedCardsReadTheirMissionsAndProgress) {
    // Wild: kills in total (some made), one-match missions, survival in total, videos.
    User::CURR_SKIN_ID = 1;
    store->setInt("MISSION_9", 7);
    store->setInt("MISSION_13", 754);
    store->setInt("MISSION_14", 1);
    MoPubWrapper::onRewardedVideoLoaded();
    SkinsView* view = SkinsView::create(*missions, *store);
    ASSERT_NE(view, nullptr);
    engine::Director::getInstance()->pushScene(view);
    render();
    view->onTabClick(1);
    engine::Image shot = render(0.1f);
    keep(shot, "skins_view_wild");
    // Cards 4 to 6 at the left edge: three slots of 532 units along a travel of 2976.
    view->getScrollView()->jumpToPercentHorizontal(3.0f * 532.0f / 2976.0f * 100.0f);
    shot = render(0.1f);
    keep(shot, "skins_view_wild_middle");
}
