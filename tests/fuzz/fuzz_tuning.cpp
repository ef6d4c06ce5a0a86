// Tuning documents ("defaults.json", the remote document and its cached copy "cfg.json") as
// Config applies them. Checked besides memory safety: a document the loading screen calls damaged
// changes no value, and no document leaves a tuning value that is not a finite number.
#include "game/app/BootstrapSources.h"
#include "game/config/Config.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cmath>
#include <string>

namespace {

bool finite(float value) {
    return std::isfinite(value);
}
template <class T> bool finite(const T&) {
    return true;
}

// Every tuning value equals its compiled-in default.
bool allDefaults() {
    bool same = true;
#define ZORVO_TUNING(kind, member, key, def, ...)                                                  \
    {                                                                                              \
        const tuning::kind compiled = def;                                                         \
        same = same && Config::member == compiled;                                                 \
    }
#include "game/config/TuningTable.inc"
#undef ZORVO_TUNING
    return same;
}

bool allFinite() {
    bool ok = true;
#define ZORVO_TUNING(kind, member, key, def, ...) ok = ok && finite(Config::member);
#include "game/config/TuningTable.inc"
#undef ZORVO_TUNING
    return ok;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string json(fuzz::text(data, size));
    Config::resetToDefaults();
    const std::string problem = BootstrapSources::tuningProblem(json);
    Config::applyJSONConfig(json);
    if (!problem.empty()) FUZZ_CHECK(allDefaults());
    FUZZ_CHECK(allFinite());
    // A second source on top of the first, as the remote document follows "defaults.json".
    Config::applyJSONConfig(json);
    FUZZ_CHECK(allFinite());
    return 0;
}
