/*
 * Routes a share request to the matching call of the current backend, and can put the static share
 * state back to its start-up values.
 */
#include "game/platform/Share.h"

#include "game/platform/PlatformBackend.h"

void Share::share(Platform platform) {
    IPlatformBackend& backend = PlatformServices::backend();
    switch (platform) {
    case SYSTEM:
        backend.shareSystem();
        break;
    case WHATSAPP:
        backend.shareWhatsApp();
        break;
    case MESSENGER:
        backend.shareMessenger();
        break;
    }
}

void Share::resetState() {
    hasMessenger = false;
    hasWhatsApp = false;
    onShare = nullptr;
}
