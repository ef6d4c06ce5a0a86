#pragma once

#include "game/platform/AnalyticsBackend.h"

#include <optional>
#include <string>
#include <vector>

// Keeps every call in memory so that tests can check what would have left the game.
class RecordingAnalyticsBackend : public IAnalyticsBackend {
public:
    struct Event {
        std::string name;
        std::vector<AnalyticsParameter> params;
    };
    struct DesignEvent {
        std::string id;
        // Empty when the overload without a value was called, which keeps "no value" distinct from
        // a value of 0.
        std::optional<float> value;
    };

    // Names of the calls in the order they came, e.g. "createApp", "initialize".
    std::vector<std::string> calls;
    std::vector<Event> events;
    std::vector<DesignEvent> designEvents;
    std::string buildVersion;
    bool infoLog = false;
    bool verboseLog = false;
    // The dimension slots count from 1 in the calls but from 0 here: slot 1 is dimensions[0], slot
    // 3 is dimensions[2].
    std::vector<std::string> currencies, itemTypes, dimensions[3];
    // Whether initialize received both keys non-empty; the keys themselves are not kept.
    bool initializedWithKeys = false;

    void createApp() override { calls.push_back("createApp"); }
    void startEvents() override { calls.push_back("startEvents"); }
    void logEvent(const std::string& name, const std::vector<AnalyticsParameter>& params) override {
        calls.push_back("logEvent");
        events.push_back({name, params});
    }
    void setInfoLog(bool enabled) override {
        calls.push_back("setInfoLog");
        infoLog = enabled;
    }
    void setVerboseLog(bool enabled) override {
        calls.push_back("setVerboseLog");
        verboseLog = enabled;
    }
    void configureBuild(const std::string& version) override {
        calls.push_back("configureBuild");
        buildVersion = version;
    }
    void configureCurrencies(const std::vector<std::string>& list) override {
        calls.push_back("configureCurrencies");
        currencies = list;
    }
    void configureItemTypes(const std::vector<std::string>& list) override {
        calls.push_back("configureItemTypes");
        itemTypes = list;
    }
    void configureDimensions(int slot, const std::vector<std::string>& list) override {
        calls.push_back("configureDimensions");
        // A slot outside 1 to 3 would index past the array; such a call still shows in calls, but
        // its list is dropped.
        if (slot >= 1 && slot <= 3) dimensions[slot - 1] = list;
    }
    void initialize(const std::string& gameKey, const std::string& secretKey) override {
        calls.push_back("initialize");
        // Reflects the latest initialize call: a second one with an empty key turns it back to
        // false.
        initializedWithKeys = !gameKey.empty() && !secretKey.empty();
    }
    void addDesignEvent(const std::string& eventId) override {
        calls.push_back("addDesignEvent");
        designEvents.push_back({eventId, std::nullopt});
    }
    void addDesignEvent(const std::string& eventId, float value) override {
        calls.push_back("addDesignEvent");
        designEvents.push_back({eventId, value});
    }
};
