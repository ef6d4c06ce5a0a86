#pragma once

#include "engine/platform/SettingsStore.h"
#include "game/platform/AnalyticsHelper.h"
#include "game/platform/RecordingAnalyticsBackend.h"
#include "game/progression/MissionManager.h"
#include "game/progression/MissionsFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

// A settings store in a folder of its own, a MissionManager on it that reports to a recording
// analytics backend, and restart() to see the next start of the app: the store is flushed and
// read again from disk by a new store and a new manager.
class ProgressTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/zorvo-missions-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        _dir = pattern;
        recording = std::make_shared<RecordingAnalyticsBackend>();
        analytics = AnalyticsHelper::Builder("1.5.1", recording).build("game", "secret");
        store = std::make_unique<engine::SettingsStore>(storePath());
        open();
    }
    void TearDown() override {
        missions.reset();
        store.reset();
        std::filesystem::remove_all(_dir);
    }

    std::string storePath() const { return (_dir / "settings.json").string(); }

    // Flushes what the running app holds and starts over from the file, catalogue empty.
    void restart() {
        ASSERT_TRUE(store->flush());
        missions.reset();
        store = std::make_unique<engine::SettingsStore>(storePath());
        open();
    }

    // A mission as the missions file makes it from a description.
    Mission mission(int32_t id, const std::string& description, const std::string& name = "") {
        return mission(*missions, id, description, name);
    }
    // The same, with placeholders looked up in another catalogue.
    static Mission mission(const MissionManager& catalogue, int32_t id,
                           const std::string& description, const std::string& name = "") {
        Mission m;
        m.skin.id = id;
        m.skin.name = name.empty() ? "skin" + std::to_string(id) : name;
        std::string problem;
        MissionsFile::describe(m, description, catalogue, problem);
        EXPECT_EQ(problem, "") << description;
        return m;
    }
    void push(int32_t id, const std::string& description, const std::string& tab = "Tab") {
        missions->push(tab, mission(id, description));
    }

    int unlockEvents() const {
        int count = 0;
        for (const auto& event : recording->events) count += event.name == "skin_unlock";
        return count;
    }

    std::shared_ptr<RecordingAnalyticsBackend> recording;
    std::unique_ptr<AnalyticsHelper> analytics;
    std::unique_ptr<engine::SettingsStore> store;
    std::unique_ptr<MissionManager> missions;

private:
    void open() {
        missions = std::make_unique<MissionManager>(*store);
        missions->setAnalytics(analytics.get());
    }

    std::filesystem::path _dir;
};
