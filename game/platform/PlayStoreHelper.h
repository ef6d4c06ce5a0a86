#pragma once

// Store pages and the installed version.
class PlayStoreHelper {
public:
    // The game's own store page.
    static void sendToPlayStore();
    // The page of another store id (a null id counts as empty).
    static void sendToPlayStoreWithID(const char* storeId);
    static int getAppVersionCode();
};
