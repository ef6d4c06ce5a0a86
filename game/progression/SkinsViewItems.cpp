// The cards of the skin shop and the element at the foot of each: what the player can do with
// the skin.

#include "engine/scene/Label.h"
#include "engine/scene/Sprite.h"
#include "engine/ui/Button.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Layout.h"
#include "engine/ui/LayoutParameter.h"
#include "engine/ui/RichText.h"
#include "engine/ui/ScrollView.h"
#include "game/app/Res.h"
#include "game/config/User.h"
#include "game/platform/MoPubWrapper.h"
#include "game/platform/Share.h"
#include "game/progression/MissionManager.h"
#include "game/progression/SkinPreview.h"
#include "game/progression/SkinsView.h"
#include "game/ui/Dialog.h"
#include "game/ui/TextButton.h"

#include <string>
#include <utility>
#include <vector>

using engine::Color3B;
using engine::Size;
using engine::Vec2;

namespace {

// Multiplied into nothing for owned skins, which get plain white instead; only the preview takes
// this tint, not the card's frame or name.
constexpr Color3B LOCKED_TINT{100, 100, 100};
constexpr float NAME_SIZE = 32.0f;
constexpr float NAME_DROP = 45.0f; // from the card's top edge to the name's centre
// Share of the card's height that the preview's own height is scaled to: 500 * 0.55 = 275 units on
// a standard card.
constexpr float PREVIEW_HEIGHT_RATIO = 0.55f;
constexpr float PREVIEW_ROTATION = 90.0f;
// Height of the foot element's bottom edge above the card's. It holds for every kind of foot
// because each builder anchors its element at the bottom centre.
constexpr float FOOT_Y = 16.0f;

constexpr Size FOOT_BUTTON_SIZE{206.0f, 83.0f};
constexpr engine::Rect FOOT_BUTTON_INSETS{16.0f, 16.0f, 199.0f, 64.0f};
constexpr float FOOT_BUTTON_TITLE_DROP = 8.0f;
constexpr Color3B EQUIP_TINT{38, 166, 154};
constexpr Color3B VIDEO_TINT{239, 83, 80};
constexpr int EQUIP_TITLE_SIZE = 24;
constexpr int VIDEO_TITLE_SIZE = 22;
constexpr float EQUIPPED_SIZE = 32.0f;

constexpr float SHARE_TEXT_SIZE = 18.0f;
constexpr float SHARE_TEXT_HEIGHT = 88.0f;
constexpr engine::Margin SHARE_MARGIN{8.0f, 0.0f, 8.0f, 0.0f};

constexpr float MISSION_HEIGHT = 75.0f;
constexpr float MISSION_TEXT_SIZE = 18.0f;
constexpr float MISSION_TEXT_WIDTH_RATIO = 0.8f;
constexpr float MISSION_LINE_SPACING = 8.0f;
constexpr float PROGRESS_SIZE = 20.0f;
constexpr float PROGRESS_WIDTH_RATIO = 0.75f;
// The progress line fills 0 to 20 in the box and the description starts at 32, which leaves 12
// units clear between them.
constexpr float PROGRESS_GAP = 32.0f; // from the progress line up to the description
constexpr int32_t MINUTE_SECONDS = 60;

constexpr float BADGE_SCALE_INFO = 0.8f;
constexpr Vec2 INFO_OFFSET{8.0f, 93.0f}; // from the card's top-left corner, x right, y down
constexpr float BADGE_SCALE_LOCK = 0.4f;
constexpr Vec2 LOCK_OFFSET{12.0f, 12.0f}; // likewise

constexpr int INFO_DIALOG_WIDTH = 500;
constexpr Size INFO_SPACER{510.0f, 5.0f};
constexpr int INFO_TEXT_SIZE = 28;
constexpr int CLOSE_WIDTH = 250;
constexpr int CLOSE_HEIGHT = 70;
constexpr float INFO_SPACING = 16.0f;

engine::Label* cardLabel(const std::string& text, float size) {
    return engine::Label::createWithTTF(text, Res::MAIN_FONT, size);
}

// A plain node cannot carry margins in a layout; this gives a label a widget to stand in.
engine::Widget* wrapForLayout(engine::Node* node, engine::LayoutParameter* parameter) {
    engine::Widget* holder = engine::Widget::create();
    // The size is read once, so the node must already have its final text and font. The holder
    // keeps this size, and the share row later adds up its width from it.
    const Size size = node->getContentSize();
    holder->setContentSize(size);
    holder->setAnchorPoint(Vec2::ANCHOR_MIDDLE_BOTTOM);
    node->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    node->setPosition(size.width * 0.5f, size.height * 0.5f);
    holder->addChild(node);
    holder->setLayoutParameter(parameter);
    return holder;
}

} // namespace

// Builds the card from the state at the time of the call: ownership from the missions, the worn
// skin from User. Nothing here updates a finished card, so a change of either shows only when the
// tab is filled again.
engine::Widget* SkinsView::createShopItem(const Mission& mission) {
    const int32_t id = mission.skin.id;
    const bool owned = _missions->isUnlocked(id);
    const bool worn = id == User::CURR_SKIN_ID;
    const Color3B tint = owned ? Color3B::WHITE : LOCKED_TINT;

    engine::ImageView* card = engine::ImageView::create(worn ? SKIN_BOX_SELECTED : Res::SKIN_BOX);
    if (!card) return nullptr;
    card->setScale9Enabled(true);
    card->setContentSize(_itemSize);

    // Name, foot element, preview: in this order, so the preview is drawn over the others.
    if (engine::RichText* name = engine::RichText::create()) {
        name->pushBackElement(engine::RichElementText::create(
            0, Color3B::WHITE, 255, mission.skin.name, Res::MAIN_FONT, NAME_SIZE));
        name->setHorizontalAlignment(engine::TextHAlignment::CENTER);
        name->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
        name->setPosition(_itemSize.width * 0.5f, _itemSize.height - NAME_DROP);
        card->addChild(name, 0, NAME_NODE);
    }

    engine::Node* bottom = nullptr;
    // Ownership is tested first, so a skin unlocked through videos or shares gets the equip button
    // and no longer its task. The requirements are bit flags: a mission with both AD and SHARE
    // shows the video button, and one with neither falls through to the mission text.
    if (owned && worn)
        bottom = makeEquippedTag();
    else if (owned)
        bottom = setEquipButton(id);
    else if (mission.requirements & Requirements::AD)
        bottom = setAdButton(mission);
    else if (mission.requirements & Requirements::SHARE)
        bottom = setShareButton(mission);
    else
        bottom = setMissionButton(mission);
    // A foot can be null when its button could not be made. The card is still shown, but then has
    // no child named BOTTOM_NODE, so code looking it up must allow for that.
    if (bottom) {
        bottom->setPosition(_itemSize.width * 0.5f, FOOT_Y);
        card->addChild(bottom, 0, BOTTOM_NODE);
    }

    if (engine::Sprite* preview = SkinPreview::create(mission.skin)) {
        SkinPreview::setColor(preview, tint);
        preview->setRotation(PREVIEW_ROTATION);
        preview->setPosition(_itemSize.width * 0.5f, _itemSize.height * 0.5f);
        const float height = preview->getContentSize().height;
        // Brings pictures of different sizes to one height: one 550 high gets 500 * 0.55 / 550 =
        // 0.5. A height of zero keeps the default scale rather than dividing by zero.
        if (height > 0.0f) preview->setScale(_itemSize.height * PREVIEW_HEIGHT_RATIO / height);
        card->addChild(preview, 0, PREVIEW_NODE);
    }

    // The badges exclude each other: an owned card may carry the info button, a locked one the
    // lock. Once a skin is owned its foot no longer shows the mission text, so the info button is
    // the way to read it.
    if (owned) {
        if (!mission.description.empty()) addInfoButton(card, mission);
    } else if (engine::ImageView* lock = engine::ImageView::create(Res::LOCK_ICON)) {
        lock->setAnchorPoint(Vec2::ANCHOR_TOP_LEFT);
        lock->setPosition(LOCK_OFFSET.x, _itemSize.height - LOCK_OFFSET.y);
        lock->setScale(BADGE_SCALE_LOCK);
        card->addChild(lock, 0, LOCK_NODE);
    }
    return card;
}

// The tag is as large as a foot button and anchored the same way, so its text is centred where a
// button's middle would be: 16 + 83 / 2 = 57.5 units above the card's bottom edge.
engine::Node* SkinsView::makeEquippedTag() {
    engine::Node* tag = engine::Node::create();
    tag->setContentSize(FOOT_BUTTON_SIZE);
    tag->setAnchorPoint(Vec2::ANCHOR_MIDDLE_BOTTOM);
    if (engine::Label* text = cardLabel(EQUIPPED_TEXT, EQUIPPED_SIZE)) {
        text->setPosition(FOOT_BUTTON_SIZE.width * 0.5f, FOOT_BUTTON_SIZE.height * 0.5f);
        tag->addChild(text);
    }
    return tag;
}

void SkinsView::addInfoButton(engine::Widget* card, const Mission& mission) {
    engine::Button* info = engine::Button::create(Res::INFO_BTN, Res::INFO_BTN, Res::INFO_BTN);
    if (!info) return;
    info->setAnchorPoint(Vec2::ANCHOR_TOP_LEFT);
    info->setPosition(INFO_OFFSET.x, _itemSize.height - INFO_OFFSET.y);
    info->setScale(BADGE_SCALE_INFO);
    // The description is copied into the handler, which runs long after the mission reference
    // passed to this call may have ended.
    info->addClickEventListener(
        [this, description = mission.description](engine::Ref*) { showDescription(description); });
    card->addChild(info, 0, INFO_NODE);
}

// Stacks the text between two empty nodes of INFO_SPACER size, with the close button last. If no
// dialog can be made, the tap does nothing.
void SkinsView::showDescription(const std::string& description) {
    Dialog* dialog = Dialog::create(this, INFO_DIALOG_WIDTH, 0);
    if (!dialog) return;
    engine::Node* above = engine::Node::create();
    engine::Node* below = engine::Node::create();
    dialog->addNode(above, INFO_SPACER, 1.0f, INFO_SPACING)
        ->addText(description, INFO_TEXT_SIZE, engine::Color4B::GRAY,
                  engine::TextHAlignment::CENTER, "", INFO_SPACING)
        ->addNode(below, INFO_SPACER, 1.0f, INFO_SPACING)
        ->addExitBtn("Close", nullptr, 0.0f, CLOSE_WIDTH, CLOSE_HEIGHT)
        ->show();
}

// Shared by the equip and video buttons. It sets the look and anchor only: the caller adds the tap
// handler, and createShopItem the position. Null is passed on by both callers and ends as a card
// without a foot.
engine::Button* SkinsView::makeFootButton(const std::string& title, int fontSize,
                                          const Color3B& tint) {
    TextButton* button = TextButton::create(Res::BUTTON_NORMAL, Res::BUTTON_PRESSED,
                                            Res::BUTTON_PRESSED, FOOT_BUTTON_TITLE_DROP);
    if (!button) return nullptr;
    button->setAnchorPoint(Vec2::ANCHOR_MIDDLE_BOTTOM);
    // The tint is the picture's; the title stays white.
    button->setCascadeColorEnabled(false);
    button->setColor(tint);
    button->setTitleFontName(Res::MAIN_FONT);
    button->setTitleFontSize(static_cast<float>(fontSize));
    button->setTitleColor(Color3B::WHITE);
    button->setTitleText(title);
    button->setScale9Enabled(true);
    button->setCapInsets(FOOT_BUTTON_INSETS);
    // The size is fixed at 206 by 83 whatever the title, so a longer title has to fit by its font
    // size.
    button->setContentSize(FOOT_BUTTON_SIZE);
    return button;
}

engine::Node* SkinsView::setEquipButton(int id) {
    engine::Button* button = makeFootButton(EQUIP_TEXT, EQUIP_TITLE_SIZE, EQUIP_TINT);
    if (!button) return nullptr;
    button->addClickEventListener([this, id](engine::Ref*) {
        // The new id must be in place before the next two calls, since the rebuilt cards compare
        // against it to choose the frame and the foot.
        User::CURR_SKIN_ID = id;
        User::storeLocalConfigs(*_profileStore);
        // Showing the current tab again keeps its scroll position. It comes last because it
        // replaces the cards, including the one whose button is being handled.
        onTabClick(_currentTab);
    });
    return button;
}

engine::Node* SkinsView::setAdButton(const Mission& mission) {
    const int32_t id = mission.skin.id;
    // What is still missing, not the whole goal: with a goal of 5 and a progress of 2 the title
    // reads "Watch 3 Ads". The number is fixed in the title until the card is built again.
    const int32_t left = mission.goal - _missions->getProgress(id);
    engine::Button* button =
        makeFootButton("Watch " + std::to_string(left) + " Ads", VIDEO_TITLE_SIZE, VIDEO_TINT);
    if (!button) return nullptr;
    keepButton(_adButtons, button);
    // With no video ready the button starts disabled and dimmed, and goes on the waiting list as
    // well as the list of all video buttons. onRewardedVideoLoaded() wakes the buttons on the
    // waiting list.
    if (!MoPubWrapper::_hasRewardedVideo) {
        button->setEnabled(false);
        button->setBright(false);
        keepButton(_waitingAdButtons, button);
    }
    // While the shop is up, a video becoming available is news for its video buttons. The
    // platform may call at any moment of the frame; the buttons wake in the shop's next step.
    std::weak_ptr<bool> alive = _alive;
    // There is one such callback for the whole program, and each video card built replaces it.
    // That loses nothing, because it refers to the shop and its waiting list, not to this button.
    // It holds the flag weakly so as not to keep it alive itself, and tests it before using the
    // shop.
    MoPubWrapper::rewardedVideoLoaded = [this, alive] {
        if (alive.expired()) return;
        runLater(0.0f, [this] { onRewardedVideoLoaded(); });
    };
    button->addClickEventListener([this, id](engine::Ref*) { watchVideoFor(id); });
    return button;
}

engine::Node* SkinsView::setShareButton(const Mission& mission) {
    engine::Layout* row = engine::Layout::create();
    row->setLayoutType(engine::Layout::Type::HORIZONTAL);
    row->setAnchorPoint(Vec2::ANCHOR_MIDDLE_BOTTOM);
    // One parameter object serves the label's holder and every button in the row, so changing it
    // for one child would change it for all of them.
    engine::LinearLayoutParameter* parameter = engine::LinearLayoutParameter::create();
    parameter->setGravity(engine::LinearLayoutParameter::LinearGravity::LEFT);
    parameter->setMargin(SHARE_MARGIN);

    std::vector<engine::Widget*> children;
    if (engine::Label* text = engine::Label::createWithTTF(
            mission.description, Res::MAIN_FONT, SHARE_TEXT_SIZE, Size(0.0f, SHARE_TEXT_HEIGHT),
            engine::TextHAlignment::CENTER, engine::TextVAlignment::CENTER))
        children.push_back(wrapForLayout(text, parameter));

    const int32_t id = mission.skin.id;
    // The helper captures by reference because it is only called inside this method. The tap
    // handler within it outlives the method, so it copies the id and the platform instead.
    auto addShare = [&](const char* normal, const char* pressed, Share::Platform platform) {
        engine::Button* button = engine::Button::create(normal, pressed, pressed);
        if (!button) return;
        button->setLayoutParameter(parameter);
        button->addClickEventListener([this, id, platform](engine::Ref*) {
            Share::share(platform);
            // Counted at once: whether the share went through is never reported back.
            _missions->report(Requirements::SHARE, id, 1);
            // Must follow the report, whose result it announces and shows.
            afterReport();
        });
        children.push_back(button);
    };
    // The label may or may not be in the list already, so the buttons are counted from here. With
    // a label and no button made, the size is still 1, equal to `before`, and the system share
    // button is added. That also covers an app that is present but whose button could not be made.
    const size_t before = children.size();
    if (Share::hasWhatsApp)
        addShare(Res::WHATSAPP_BTN_NORMAL, Res::WHATSAPP_BTN_PRESSED, Share::WHATSAPP);
    if (Share::hasMessenger)
        addShare(Res::MESSENGER_BTN_NORMAL, Res::MESSENGER_BTN_PRESSED, Share::MESSENGER);
    if (children.size() == before)
        addShare(Res::SHARE_BTN_NORMAL, Res::SHARE_BTN_PRESSED, Share::SYSTEM);

    float width = 0.0f;
    for (engine::Widget* child : children) {
        // Each child takes its width plus 8 units of margin on either side: a label of 120 and a
        // button of 88 give 136 + 104 = 240. The row needs this total for its bottom-centre anchor
        // to centre it on the card.
        width += child->getContentSize().width + SHARE_MARGIN.left + SHARE_MARGIN.right;
        row->addChild(child);
    }
    // The last child is a share button if one was made, otherwise the label's holder, and its
    // height becomes the row's. The empty case is tested first because back() on an empty vector
    // is undefined.
    const float height = children.empty() ? 0.0f : children.back()->getContentSize().height;
    row->setContentSize(Size(width, height));
    return row;
}

// Only text, nothing to tap. A mission with TOTAL shows its progress at the bottom of the box with
// the description above it; the others have the description centred alone.
engine::Node* SkinsView::setMissionButton(const Mission& mission) {
    engine::Layout* box = engine::Layout::create();
    box->setAnchorPoint(Vec2::ANCHOR_MIDDLE_BOTTOM);
    box->setContentSize(Size(_itemSize.width, MISSION_HEIGHT));

    engine::Label* text =
        engine::Label::createWithTTF(mission.description, Res::MAIN_FONT, MISSION_TEXT_SIZE,
                                     Size(_itemSize.width * MISSION_TEXT_WIDTH_RATIO, 0.0f),
                                     engine::TextHAlignment::CENTER, engine::TextVAlignment::TOP);
    if (text) text->setLineSpacing(MISSION_LINE_SPACING);

    if (mission.requirements & Requirements::TOTAL) {
        int32_t progress = _missions->getProgress(mission.skin.id);
        int32_t goal = mission.goal;
        // Survival is counted in seconds and read in minutes.
        if (mission.requirements & Requirements::SURVIVE) {
            // Whole minutes, rounded down on both sides: 150 seconds of 600 read "2/10", and 59
            // seconds still read 0.
            progress /= MINUTE_SECONDS;
            goal /= MINUTE_SECONDS;
        }
        engine::Label* line = engine::Label::createWithTTF(
            std::to_string(progress) + "/" + std::to_string(goal), Res::MAIN_FONT, PROGRESS_SIZE,
            Size(_itemSize.width * PROGRESS_WIDTH_RATIO, PROGRESS_SIZE),
            engine::TextHAlignment::CENTER, engine::TextVAlignment::CENTER);
        if (line) {
            line->setAnchorPoint(Vec2::ANCHOR_MIDDLE_BOTTOM);
            line->setPosition(_itemSize.width * 0.5f, 0.0f);
            box->addChild(line);
        }
        if (text) {
            text->setAnchorPoint(Vec2::ANCHOR_MIDDLE_BOTTOM);
            // Anchored at its bottom edge, so a description of several lines grows upwards, away
            // from the progress line.
            text->setPosition(_itemSize.width * 0.5f, PROGRESS_GAP);
        }
    } else if (text) {
        // A single-match mission starts from nothing every match: no progress to show.
        text->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
        text->setPosition(_itemSize.width * 0.5f, MISSION_HEIGHT * 0.5f);
    }
    // Added once for both layouts. If the label could not be made, the box is still returned, with
    // the progress line alone or empty.
    if (text) box->addChild(text);
    return box;
}
