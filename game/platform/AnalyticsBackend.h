#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One parameter of an event as the event service receives it.
struct AnalyticsParameter {
    enum class Kind { Text, Integer, Real };

    std::string key;
    Kind kind = Kind::Text;
    std::string text;
    int64_t integer = 0;
    double real = 0.0;

    static AnalyticsParameter ofText(std::string key, std::string value) {
        return {std::move(key), Kind::Text, std::move(value), 0, 0.0};
    }
    static AnalyticsParameter ofInteger(std::string key, int64_t value) {
        return {std::move(key), Kind::Integer, {}, value, 0.0};
    }
    static AnalyticsParameter ofReal(std::string key, double value) {
        return {std::move(key), Kind::Real, {}, 0, value};
    }
};

// The two analytics services the game reports to, as one interface: an event service that takes
// whole events with typed parameters, and a design-event service that takes one id (optionally
// with a value) per measurement. The phone build puts the vendors' kits behind it; the desktop
// build writes JSON lines; tests record the calls.
class IAnalyticsBackend {
public:
    virtual ~IAnalyticsBackend() = default;

    // Event service.
    virtual void createApp() = 0; // with default options, for the current activity
    virtual void startEvents() = 0;
    virtual void logEvent(const std::string& name,
                          const std::vector<AnalyticsParameter>& params) = 0;

    // Design-event service.
    virtual void setInfoLog(bool enabled) = 0;
    virtual void setVerboseLog(bool enabled) = 0;
    virtual void configureBuild(const std::string& version) = 0;
    virtual void configureCurrencies(const std::vector<std::string>& currencies) = 0;
    virtual void configureItemTypes(const std::vector<std::string>& itemTypes) = 0;
    // slot is 1, 2 or 3.
    virtual void configureDimensions(int slot, const std::vector<std::string>& dimensions) = 0;
    // The keys are credentials: implementations pass them on and never log or store them.
    virtual void initialize(const std::string& gameKey, const std::string& secretKey) = 0;
    virtual void addDesignEvent(const std::string& eventId) = 0;
    virtual void addDesignEvent(const std::string& eventId, float value) = 0;
};

// Swallows everything; used when no backend is given.
class NullAnalyticsBackend : public IAnalyticsBackend {
public:
    void createApp() override {}
    void startEvents() override {}
    void logEvent(const std::string&, const std::vector<AnalyticsParameter>&) override {}
    void setInfoLog(bool) override {}
    void setVerboseLog(bool) override {}
    void configureBuild(const std::string&) override {}
    void configureCurrencies(const std::vector<std::string>&) override {}
    void configureItemTypes(const std::vector<std::string>&) override {}
    void configureDimensions(int, const std::vector<std::string>&) override {}
    void initialize(const std::string&, const std::string&) override {}
    void addDesignEvent(const std::string&) override {}
    void addDesignEvent(const std::string&, float) override {}
};
