// The "MISSION COMPLETE" dialog that announces queued unlocks one after another.

#include "engine/scene/Sprite.h"
#include "game/app/GameSounds.h"
#include "game/progression/MissionManager.h"
#include "game/progression/SkinPreview.h"
#include "game/ui/Dialog.h"

#include <algorithm>

namespace {

constexpr int MISSION_DIALOG_WIDTH = 500;
constexpr int TEXT_SIZE = 22;
constexpr int BUTTON_TEXT_SIZE = 32;
constexpr float PREVIEW_SCALE = 0.5f;
constexpr float SPACING = 16.0f;
constexpr engine::Color4B MISSION_TEXT_GREY{166, 166, 166, 255};
constexpr engine::Color3B CONTINUE_TINT{231, 197, 41};
// A queue that starts with this marker announces nothing.
constexpr int32_t NO_ANNOUNCEMENT = -1;

} // namespace

bool MissionManager::hasUnlockToAnnounce() const {
    if (_unshown.empty() || _unshown.front() == NO_ANNOUNCEMENT) return false;
    return std::any_of(_unshown.begin(), _unshown.end(),
                       [this](int32_t id) { return findMission(id) != nullptr; });
}

bool MissionManager::showMissionCompleteDialog(engine::Node* parent) {
    if (!parent || !hasUnlockToAnnounce()) return false;
    const auto known = std::find_if(_unshown.begin(), _unshown.end(),
                                    [this](int32_t id) { return findMission(id) != nullptr; });

    // The unlock leaves the queue only once there is a dialog to announce it in.
    Dialog* dialog = Dialog::create(parent, MISSION_DIALOG_WIDTH, 0);
    if (!dialog) return false;
    const Mission mission = showSkinUnlock(*known);

    engine::Sprite* preview = SkinPreview::create(mission.skin);
    if (preview) preview->setAnchorPoint(engine::Vec2(0.5f, 1.0f));

    // Back is "Continue": the next unlock, if any, follows.
    dialog->setBackAction([this, dialog, parent] {
        dialog->hide();
        showMissionCompleteDialog(parent);
    });
    dialog->addText("MISSION COMPLETE", TEXT_SIZE, MISSION_TEXT_GREY)
        ->addNode(preview, preview ? preview->getContentSize() : engine::Size::ZERO, PREVIEW_SCALE,
                  SPACING)
        ->addText(mission.skin.name, TEXT_SIZE, MISSION_TEXT_GREY)
        ->addBtn(
            [this, dialog, parent] {
                dialog->hide();
                showMissionCompleteDialog(parent);
            },
            "Continue", BUTTON_TEXT_SIZE, CONTINUE_TINT, true)
        ->show();
    GameSounds::missionCompleted();
    return true;
}
