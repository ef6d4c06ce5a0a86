#pragma once

// The reminder notification that brings a player back.
class NotificationHelper {
public:
    static void scheduleNotification();
};
