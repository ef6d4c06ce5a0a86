#pragma once

#include <functional>

// Sharing a line about the game through the system sheet or one of two messengers. Which
// messengers are installed arrives through the native callbacks.
class Share {
public:
    enum Platform { SYSTEM = 0, WHATSAPP = 1, MESSENGER = 2 };

    inline static bool hasMessenger = false;
    inline static bool hasWhatsApp = false;
    // Told whether a share went through; nothing installs one today.
    inline static std::function<void(bool)> onShare;

    // Any other value than the three platforms is ignored.
    static void share(Platform platform);

    // Back to the start-up state (tests).
    static void resetState();
};
