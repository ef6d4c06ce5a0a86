#pragma once

#include "game/platform/AnalyticsBackend.h"

#include <memory>
#include <string>

// The desktop stand-in for the analytics services: when enabled, every event and every design
// event is appended as one JSON line to a file, so that a developer can see what a build would
// report; when disabled nothing is sent or written. The keys never reach the file.
//
// Lines:
//   {"kind":"event","time":T,"build":B,"name":N,"params":{"key":value,...}}
//   {"kind":"design","time":T,"build":B,"id":I[,"value":V]}
// with T the Unix time in seconds. Text that is not UTF-8 is written with U+FFFD in its place.
class DesktopAnalyticsBackend : public IAnalyticsBackend {
public:
    static constexpr const char* LOG_FILE = "analytics.jsonl";
    static constexpr const char* ENABLE_VARIABLE = "ZORVO_ANALYTICS";

    // Enabled exactly when ZORVO_ANALYTICS is "1"; the log goes to LOG_FILE in writableDir. An
    // empty writableDir disables it.
    static std::shared_ptr<DesktopAnalyticsBackend> fromEnvironment(const std::string& writableDir);

    DesktopAnalyticsBackend(std::string logPath, bool enabled);

    bool isEnabled() const { return _enabled; }
    const std::string& logPath() const { return _logPath; }

    void createApp() override {}
    void startEvents() override {}
    void logEvent(const std::string& name, const std::vector<AnalyticsParameter>& params) override;
    void setInfoLog(bool) override {}
    void setVerboseLog(bool) override {}
    void configureBuild(const std::string& version) override { _build = version; }
    void configureCurrencies(const std::vector<std::string>&) override {}
    void configureItemTypes(const std::vector<std::string>&) override {}
    void configureDimensions(int, const std::vector<std::string>&) override {}
    void initialize(const std::string&, const std::string&) override {}
    void addDesignEvent(const std::string& eventId) override;
    void addDesignEvent(const std::string& eventId, float value) override;

private:
    void appendLine(const std::string& line) const;

    std::string _logPath;
    bool _enabled;
    std::string _build;
};
