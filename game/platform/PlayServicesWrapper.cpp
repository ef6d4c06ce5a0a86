/*
 * Forwards leaderboard calls to whichever backend PlatformServices holds at the time of the call.
 */
#include "game/platform/PlayServicesWrapper.h"

#include "game/platform/PlatformBackend.h"

void PlayServicesWrapper::updateScore(int score) {
    PlatformServices::backend().updateLeaderboardScore(score);
}

void PlayServicesWrapper::openLeaderboard() {
    PlatformServices::backend().showLeaderboard();
}
