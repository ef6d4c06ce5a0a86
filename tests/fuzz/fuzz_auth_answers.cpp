// The bodies of the auth service's answers as the loading screen reads them: the token answer
// (BootstrapSources::parseToken) and the bot-name answer (BootstrapSources::applyBotNames, which
// also rewrites the cached "bot_names.txt", here in a private writable directory). Checked
// besides memory safety:
// - a refused token answer leaves the token as it was;
// - an unusable bot-name answer never replaces names already known;
// - the cache written from an answer reads back as the names taken from it.
#include "engine/platform/FileUtils.h"
#include "game/app/BootstrapSources.h"
#include "game/config/BotNamesFile.h"
#include "game/config/Config.h"
#include "tests/fuzz/FuzzSupport.h"

#include <string>
#include <vector>

namespace {

const fuzz::ScratchDirectory& scratch() {
    static const fuzz::ScratchDirectory directory;
    return directory;
}

std::vector<std::string> cachedNames() {
    engine::FileUtils& files = engine::FileUtils::shared();
    std::vector<std::string> names;
    BotNamesFile::parse(files.getStringFromFile(scratch().path() + Config::BOT_NAMES_FILE), names);
    return names;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::FileUtils& files = engine::FileUtils::shared();
    // No shipped copy: what the names are must come from the answer or the cache alone.
    files.setSearchPaths({});
    files.setWritablePath(scratch().path());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view body = fuzz::text(data, size);

    std::string token = "earlier";
    if (!BootstrapSources::parseToken(true, body, token)) FUZZ_CHECK(token == "earlier");
    FUZZ_CHECK(!BootstrapSources::parseToken(false, body, token));

    // A first start: nothing known, no cache.
    scratch().clear();
    Config::resetToDefaults();
    const bool used = BootstrapSources::applyBotNames(true, body);
    if (!used) FUZZ_CHECK(Config::BOT_NAMES.empty());
    FUZZ_CHECK(cachedNames() == Config::BOT_NAMES);

    // A later answer while names are known.
    const std::vector<std::string> known{"Known", ""};
    Config::BOT_NAMES = known;
    if (!BootstrapSources::applyBotNames(true, body)) {
        FUZZ_CHECK(Config::BOT_NAMES == known);
        FUZZ_CHECK(cachedNames() == known);
    }
    Config::resetToDefaults();
    return 0;
}
