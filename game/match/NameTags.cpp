/*
 * Derives a scale cap from label size and camera zoom and hands it to the player.
 */
#include "game/match/NameTags.h"

#include "engine/scene/Label.h"
#include "game/rules/Player.h"

#include <algorithm>

// A label 280 wide and 68 high at zoom 1 gets min(0.5, 1) = 0.5; an empty one stays practically
// unlimited.
float NameTags::scaleLimit(const engine::Size& labelSize, float zoom) {
    const float z = zoom > 0.0f ? zoom : 1.0f;
    float limit = 1.0e9f;
    if (labelSize.height > 0.0f) limit = std::min(limit, MAX_SCREEN_HEIGHT * z / labelSize.height);
    if (labelSize.width > 0.0f) limit = std::min(limit, MAX_SCREEN_WIDTH * z / labelSize.width);
    return limit;
}

void NameTags::fit(Player& player, float zoom) {
    engine::Label* label = player.getNameLabel();
    if (!label) return;
    player.setNameScaleLimit(scaleLimit(label->getContentSize(), zoom));
}
