/*
 * Sends each reported game event to two analytics services through one backend. The Builder starts
 * the event service on construction, passes on the currency, item type and dimension lists, and
 * build() then initializes the design-event service and hands the same backend to the helper.
 * After that, reportEvent turns one call into a single typed event plus one design event per
 * parameter.
 */
#include "game/platform/AnalyticsHelper.h"

#include "game/platform/Utf8.h"

namespace {

// Ids that differ only beyond the cut become the same id.
std::string designId(std::string id) {
    id.resize(utf8PrefixLength(id, AnalyticsHelper::MAX_DESIGN_ID_BYTES));
    return id;
}

} // namespace

// A null backend is replaced by one that ignores every call, so later code uses _backend without
// checking it.
AnalyticsHelper::Builder::Builder(const std::string& buildVersion,
                                  std::shared_ptr<IAnalyticsBackend> backend)
    : _backend(backend ? std::move(backend) : std::make_shared<NullAnalyticsBackend>()) {
    _backend->createApp();
    _backend->startEvents();
    _backend->setInfoLog(true);
    _backend->setVerboseLog(true);
    _backend->configureBuild(buildVersion);
}

AnalyticsHelper::Builder&
AnalyticsHelper::Builder::configureCurrencies(const std::vector<std::string>& currencies) {
    _backend->configureCurrencies(currencies);
    return *this;
}

AnalyticsHelper::Builder&
AnalyticsHelper::Builder::configureItemTypes(const std::vector<std::string>& itemTypes) {
    _backend->configureItemTypes(itemTypes);
    return *this;
}

AnalyticsHelper::Builder&
AnalyticsHelper::Builder::configureDimensions01(const std::vector<std::string>& dimensions) {
    _backend->configureDimensions(1, dimensions);
    return *this;
}

AnalyticsHelper::Builder&
AnalyticsHelper::Builder::configureDimensions02(const std::vector<std::string>& dimensions) {
    _backend->configureDimensions(2, dimensions);
    return *this;
}

AnalyticsHelper::Builder&
AnalyticsHelper::Builder::configureDimensions03(const std::vector<std::string>& dimensions) {
    _backend->configureDimensions(3, dimensions);
    return *this;
}

std::unique_ptr<AnalyticsHelper> AnalyticsHelper::Builder::build(const std::string& gameKey,
                                                                 const std::string& secretKey) {
    // Initialization comes after the configure calls, so lists must be set on the Builder before
    // build().
    _backend->initialize(gameKey, secretKey);
    return std::unique_ptr<AnalyticsHelper>(new AnalyticsHelper(_backend));
}

void AnalyticsHelper::reportEvent(const std::string& name, const TextParams& texts,
                                  const IntParams& ints, const RealParams& reals) {
    std::vector<AnalyticsParameter> params;
    params.reserve(texts.size() + ints.size() + reals.size());
    for (const auto& [key, value] : texts) {
        params.push_back(AnalyticsParameter::ofText(key, value));
        // Text has no number to send, so the value joins the id: event "match" with mode "solo"
        // gives "match:mode:solo".
        _backend->addDesignEvent(designId(name + ":" + key + ":" + value));
    }
    for (const auto& [key, n] : ints) {
        params.push_back(AnalyticsParameter::ofInteger(key, n));
        // The float is exact only up to 16777216; 16777217 arrives here as 16777216, while the
        // typed event keeps the integer.
        _backend->addDesignEvent(designId(name + ":" + key), static_cast<float>(n));
    }
    for (const auto& [key, x] : reals) {
        params.push_back(AnalyticsParameter::ofReal(key, static_cast<double>(x)));
        _backend->addDesignEvent(designId(name + ":" + key), x);
    }
    // Sent even when there are no parameters, in which case no design event goes out.
    _backend->logEvent(name, params);
}
