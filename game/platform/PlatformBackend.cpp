/*
 * Holds the one shared backend pointer, which starts as the do-nothing backend and is never left
 * null, so backend() can dereference it unchecked.
 */
#include "game/platform/PlatformBackend.h"

namespace {

std::shared_ptr<IPlatformBackend>& current() {
    static std::shared_ptr<IPlatformBackend> backend = std::make_shared<NullPlatformBackend>();
    return backend;
}

} // namespace

void PlatformServices::setBackend(std::shared_ptr<IPlatformBackend> backend) {
    current() = backend ? std::move(backend) : std::make_shared<NullPlatformBackend>();
}

IPlatformBackend& PlatformServices::backend() {
    return *current();
}
