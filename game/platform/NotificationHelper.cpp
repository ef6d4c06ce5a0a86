/*
 * Hands the reminder request to whichever platform backend is in place.
 */
#include "game/platform/NotificationHelper.h"

#include "game/platform/PlatformBackend.h"

void NotificationHelper::scheduleNotification() {
    PlatformServices::backend().scheduleNotification();
}
