#pragma once

#include "game/platform/AnalyticsBackend.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Sends each game event to both analytics services: once as an event with typed parameters,
// and once per parameter as a design event. Built once at start-up and kept in `instance`.
class AnalyticsHelper {
public:
    using TextParams = std::vector<std::pair<std::string, std::string>>;
    using IntParams = std::vector<std::pair<std::string, int32_t>>;
    using RealParams = std::vector<std::pair<std::string, float>>;

    // Design-event ids longer than this are cut (never inside a UTF-8 sequence).
    static constexpr size_t MAX_DESIGN_ID_BYTES = 127;

    class Builder {
    public:
        // Starts the event service, switches the design service's info and verbose logs on
        // and passes it the build version. A null backend sends nothing.
        Builder(const std::string& buildVersion, std::shared_ptr<IAnalyticsBackend> backend);

        Builder& configureCurrencies(const std::vector<std::string>& currencies);
        Builder& configureItemTypes(const std::vector<std::string>& itemTypes);
        Builder& configureDimensions01(const std::vector<std::string>& dimensions);
        Builder& configureDimensions02(const std::vector<std::string>& dimensions);
        Builder& configureDimensions03(const std::vector<std::string>& dimensions);

        // Initialises the design service with the two keys and returns the facade.
        std::unique_ptr<AnalyticsHelper> build(const std::string& gameKey,
                                               const std::string& secretKey);

    private:
        std::shared_ptr<IAnalyticsBackend> _backend;
    };

    inline static std::unique_ptr<AnalyticsHelper> instance;

    // Text parameters become design events "name:key:value" without a value, integer and real
    // parameters design events "name:key" with the value; then the event goes out whole.
    void reportEvent(const std::string& name, const TextParams& texts = {},
                     const IntParams& ints = {}, const RealParams& reals = {});
    // The application went to the background. The services flush on their own.
    void onQuit() {}

    IAnalyticsBackend& backend() const { return *_backend; }

private:
    explicit AnalyticsHelper(std::shared_ptr<IAnalyticsBackend> backend)
        : _backend(std::move(backend)) {}

    std::shared_ptr<IAnalyticsBackend> _backend;
};
