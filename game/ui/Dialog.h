#pragma once

#include "engine/base/Math.h"
#include "engine/scene/Label.h"
#include "engine/ui/Layout.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace engine {
class Button;
class Node;
} // namespace engine

// The game's one modal pop-up: a rounded panel in the middle of a dimmed screen, filled from
// top to bottom by chained builder calls and shown with a short grow-and-rise animation:
//
//     Dialog::create(hud, 500, 0)->addText("Exit", 48, Res::HEADER_TXT_COL)
//         ->addAlignedBtns(onNo, onYes, "No", "Yes", red, green)->show();
//
// The parent holds a full-screen black backdrop (drawing order 100) that takes every touch
// the panel's buttons do not, and the panel is the backdrop's only child. Until show() runs
// the backdrop is opaque, so a dialog is shown in the step that builds it. A dialog is never
// reused after hide(): the backdrop and the panel leave the tree together.
//
// Stacking: every builder ends in add(), which grows the stacked height by the node's scaled
// height plus twice the spacing and lays all stacked nodes out again from the top edge down,
// centred horizontally, with the latest spacing. Nodes a caller attaches with addChild keep
// the position they are given.
class Dialog : public engine::Layout {
public:
    using Callback = std::function<void()>;

    struct Star {
        engine::Button* button = nullptr;
        int index = 0;
    };

    static constexpr float DEFAULT_SPACING = 16.0f;
    static constexpr int BACKDROP_Z_ORDER = 100;
    static constexpr uint8_t BACKDROP_DIM_OPACITY = 50;
    static constexpr float ANIMATION_TIME = 0.3f;
    static constexpr float TITLE_DROP = 8.0f;
    static constexpr float TEXT_LINE_SPACING = 14.0f;
    static constexpr engine::Color3B EXIT_BUTTON_TINT{231, 197, 41};

    // Autoreleased and already attached to the parent (null parent or failed set-up: null).
    static Dialog* create(engine::Node* parent, int width, int height);
    // A shown notice: the text in grey over one "Ok" button that calls onOk.
    static Dialog* showNotice(engine::Node* parent, int width, const std::string& text,
                              Callback onOk);

    using engine::Layout::init;
    virtual bool init(engine::Node* parent, int width, int height);

    // ---- layout ----
    // The one layout primitive; a null node is ignored.
    Dialog* add(engine::Node* node, const std::string& name, float spacing);
    Dialog* addNode(engine::Node* node, const engine::Size& size, float scale, float spacing);
    // An empty node of that size: room in the stack and nothing drawn.
    Dialog* addGap(const engine::Size& size, float spacing);

    // ---- texts (all in Res::MAIN_FONT) ----
    // A label wrapped to the dialog's width, top-aligned, with 14 points between lines.
    Dialog* addText(const std::string& text, int fontSize, const engine::Color4B& color,
                    engine::TextHAlignment alignment = engine::TextHAlignment::CENTER,
                    const std::string& name = "", float spacing = DEFAULT_SPACING);
    // One line "Use your " + special1 + "to " + special2: the fixed pieces black in the common
    // size, the special pieces in the special size and colour.
    Dialog* addTutorialText(const std::string& special1, const std::string& special2,
                            int specialSize, int commonSize, const engine::Color4B& color,
                            const std::string& name, float spacing = DEFAULT_SPACING);
    // Replaces the special pieces of the line called `name` and lays it out again; an unknown
    // name does nothing.
    void switchTutorialText(const std::string& special1, const std::string& special2,
                            const std::string& name, const engine::Color4B& color);

    // ---- buttons (a callback runs when the button is tapped and released on it) ----
    // A 425 x 70 nine-sliced TextButton of the main style, tinted (the title keeps its colour).
    Dialog* addBtn(Callback callback, const std::string& title, int fontSize,
                   const engine::Color3B& tint, bool visible = true, const std::string& name = "",
                   float spacing = DEFAULT_SPACING);
    // The same at a given size, hanging from its top edge; a disabled one is drawn faded.
    Dialog* addBtnWithDimen(Callback callback, const std::string& title, int fontSize, int width,
                            int height, const engine::Color3B& tint, bool enabled = true,
                            const std::string& name = "", float spacing = DEFAULT_SPACING);
    // A plain 225 x 40 button of two pictures (the pressed one also when disabled).
    Dialog* addBtnWithImage(Callback callback, const std::string& normal,
                            const std::string& pressed, bool visible = true,
                            const std::string& name = "");
    // A title on a transparent button; when `shown` is false it is hidden and untappable until
    // its owner turns both back on.
    Dialog* addTextBtn(Callback callback, const std::string& title, int fontSize,
                       const engine::Color3B& color, bool shown = true,
                       const std::string& name = "");
    // A yellow button that hides the dialog, then runs the callback when there is one. The
    // float is accepted for the callers' sake and not used.
    Dialog* addExitBtn(const std::string& title, Callback callback, float unused, int width,
                       int height);
    // A row of two 207 x 70 buttons either side of the centre line ("No" / "Yes").
    Dialog* addAlignedBtns(Callback left, Callback right, const std::string& leftTitle,
                           const std::string& rightTitle, const engine::Color3B& leftTint,
                           const engine::Color3B& rightTint);

    // ---- rate-us row ----
    // Five dimmed stars and the hidden thank-you line.
    Dialog* generateRateUsStars();
    // The player tapped star `index` (0 to 4): light the stars up to it, open the store page
    // for four or five stars, report the rating and thank the player. Only the first rating
    // counts; later taps and indices outside 0..4 are ignored.
    void updateRateUsStars(int index);
    // Records that the player rated and closes the dialog 4 s later, fading the prompt out
    // and the thank-you line in on the way.
    void ThankUserForFeedback();

    // ---- showing and hiding ----
    Dialog* show();
    void hide();
    // Detaches the backdrop (and with it the dialog) at once, without animation.
    void hideImmediate();
    // Hidden (or on its way out) already.
    bool isClosing() const { return _closing; }

    // ---- the Back key ----
    // What Back does while this dialog is the topmost one: usually what its cancel or "Ok"
    // button does. A dialog without one takes Back and does nothing (a forced update, a
    // "Joining..." wait). addExitBtn and showNotice set it to their button's action.
    Dialog* setBackAction(Callback action);
    bool hasBackAction() const { return static_cast<bool>(_backAction); }
    // The dialog drawn on top of everything else under `root` that is shown and not closing,
    // or null.
    static Dialog* topmost(engine::Node* root);
    // Back pressed on a screen: the topmost dialog under `root` takes it (running its back
    // action, if it has one) and the result is true; with no dialog up the screen's own Back
    // handling goes on (false).
    static bool handleBack(engine::Node* root);

    // A resized window: the dimmer covers the new visible area and the panel goes to its
    // centre (an opening animation still running is finished at once).
    void onVisibleSizeChanged(const engine::Size& visible) override;

    // ---- reading back ----
    engine::Button* getBackdrop() const { return _backdrop; }
    float getStackedHeight() const { return _height; }
    float getSpacing() const { return _spacing; }
    int getWidth() const { return _width; }
    const engine::Size& getCreationSize() const { return _size; }
    const engine::Vec2& getScreenCentre() const { return _screenCentre; }
    const std::array<Star, 5>& getStars() const { return _stars; }
    engine::Label* getThankYouLabel() const { return _thankYouLabel; }

    static constexpr const char* THANK_YOU_TEXT = "Thank you for your feedback!";
    static constexpr const char* RATE_US_MESSAGE_NAME = "rateUsMessage";
    static constexpr const char* RATE_US_DISMISS_NAME = "dismissRateUs";
    static constexpr const char* STAR_ENABLED_IMAGE = "rateus_star_enabled.png";
    static constexpr const char* STAR_DISABLED_IMAGE = "rateus_star_disabled.png";
    static constexpr const char* EMPTY_IMAGE = "empty_img.png";

private:
    // A button of the main style with a title, tint and size, or null.
    engine::Button* makeStyledButton(const std::string& title, int fontSize,
                                     const engine::Color3B& tint, const engine::Size& size);
    // Places the stacked nodes from the top edge down.
    void relayout();
    // The four pieces of a tutorial line side by side, and the line's size.
    static void layoutTutorialRow(engine::Node* row);

    engine::Size _size;
    engine::Vec2 _screenCentre;
    int _width = 0;
    engine::Button* _backdrop = nullptr; // our parent; owned by the scene tree
    float _height = 0.0f;
    float _spacing = 0.0f;
    std::array<Star, 5> _stars{};
    engine::Label* _thankYouLabel = nullptr;

    // The nodes added through add(), in order. Only compared with the current children, never
    // followed on their own: a caller may have removed one.
    std::vector<engine::Node*> _stacked;
    bool _rated = false;
    bool _closing = false;
    Callback _backAction;
};
