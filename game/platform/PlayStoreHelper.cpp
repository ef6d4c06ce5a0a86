/*
 * Forwards store-page and version requests to the backend PlatformServices holds at the time of
 * the call.
 */
#include "game/platform/PlayStoreHelper.h"

#include "game/platform/PlatformBackend.h"

void PlayStoreHelper::sendToPlayStore() {
    PlatformServices::backend().sendToPlayStore();
}

void PlayStoreHelper::sendToPlayStoreWithID(const char* storeId) {
    // Building a std::string from a null pointer is undefined.
    PlatformServices::backend().sendToPlayStoreWithID(storeId ? storeId : "");
}

int PlayStoreHelper::getAppVersionCode() {
    return PlatformServices::backend().getAppVersionCode();
}
