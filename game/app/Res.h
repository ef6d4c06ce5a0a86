/*
 * Holds compile-time constants and one static function, so the class keeps no state and needs no
 * instance. The file names carry no folder: turning one into a path depends on the engine's search
 * paths, so ResourcePaths::addSearchPaths() has to run before pictures or the font are loaded by
 * these names.
 */
#pragma once

#include "engine/base/Math.h"

#include <string>

// Names of the pictures and the font the interface and the entities load (looked up through the
// resource search paths), the shared colours, and the time formatter.
class Res {
public:
    // Color4B takes whole channels from 0 to 255, so the last 255 is full opacity.
    static constexpr engine::Color4B HEADER_TXT_COL{229, 40, 80, 255};
    // Color4F takes channels as fractions from 0 to 1, hence the division: 47 / 255.0f is about
    // 0.184. The f suffix matters, because the integer division 47 / 255 would give 0 and turn the
    // colour black.
    static constexpr engine::Color4F BACKGROUND_GRID_COL{47 / 255.0f, 48 / 255.0f, 50 / 255.0f,
                                                         1.0f};
    // The same red as HEADER_TXT_COL in fractions, about 0.898, 0.157 and 0.314. The two are
    // separate values, so a change to one must be repeated in the other if they are to keep
    // matching.
    static constexpr engine::Color4F BOMB_EXPLOSION_COL{229 / 255.0f, 40 / 255.0f, 80 / 255.0f,
                                                        1.0f};

    // From here on the constants point to string literals, which live as long as the program and
    // are never freed. Comparing two of them with == compares addresses, not text.
    static constexpr const char* MAIN_FONT = "ObelixPro-cyr.ttf";
    static constexpr const char* LOGO = "logo.png";
    static constexpr const char* BACKGROUND = "tile.png";
    static constexpr const char* LOADING_BAR_FILL = "loading_bar_fill.png";
    static constexpr const char* LOADING_BAR_BACK = "loading_bar_back.png";
    static constexpr const char* DIALOG = "dialog.png";
    static constexpr const char* INPUT_FIELD = "menu_txt_field.png";
    static constexpr const char* PLAY_BTN = "play_btn_rect.png";
    static constexpr const char* PLAY_BTN_PRESSED = "play_btn_rect_pressed.png";
    static constexpr const char* PLAY_BTN_LARGE = "play_btn_large.png";
    static constexpr const char* PLAY_BTN_LARGE_PRESSED = "play_btn_large_pressed.png";
    // BUTTON_NORMAL and BUTTON_PRESSED name the same two files as this pair, so replacing the
    // picture on disk changes the users of both, while editing one constant changes only its own
    // users.
    static constexpr const char* MAIN_BTN_STYLE = "btn.png";
    static constexpr const char* MAIN_BTN_STYLE_PRESSED = "btn_pressed.png";
    static constexpr const char* WATCH_AD_BTN = "start_bigger_btn.png";
    static constexpr const char* WATCH_AD_BTN_PRESSED = "start_bigger_btn_pressed.png";
    static constexpr const char* CHANGE_SKIN_BTN = "skins_btn.png";
    static constexpr const char* CHANGE_SKIN_BTN_PRESSED = "skins_btn_pressed.png";
    static constexpr const char* POINTER = "arrow.png";
    // The text has to match the file on disk, whatever the constant is called: here the constant
    // says bomb and the file says egg. Renaming a picture means editing the text, and renaming a
    // constant leaves the lookup as it was.
    static constexpr const char* BOMB_BTN = "egg_btn.png";
    static constexpr const char* BOMB_BTN_PRESSED = "egg_btn_pressed.png";
    // Only the bomb and boost buttons have a third, disabled picture; the other buttons listed
    // here come with a normal and a pressed one at most.
    static constexpr const char* BOMB_BTN_DISABLED = "egg_btn_disabled.png";
    static constexpr const char* BOOST_BTN = "boost_btn.png";
    static constexpr const char* BOOST_BTN_PRESSED = "boost_btn_pressed.png";
    static constexpr const char* BOOST_BTN_DISABLED = "boost_btn_disabled.png";
    static constexpr const char* EXIT_BTN = "exit_btn.png";
    static constexpr const char* EXIT_BTN_PRESSED = "exit_btn_pressed.png";
    static constexpr const char* STATS_BACKGROUND = "stats_background.png";
    static constexpr const char* SKIN_BOX = "skin_box.png";
    static constexpr const char* BUTTON_NORMAL = "btn.png";
    static constexpr const char* BUTTON_PRESSED = "btn_pressed.png";
    static constexpr const char* LOCK_ICON = "lock_icon.png";
    static constexpr const char* WHATSAPP_BTN_NORMAL = "whatsapp_btn_normal.png";
    static constexpr const char* WHATSAPP_BTN_PRESSED = "whatsapp_btn_pressed.png";
    static constexpr const char* MESSENGER_BTN_NORMAL = "messenger_btn_normal.png";
    static constexpr const char* MESSENGER_BTN_PRESSED = "messenger_btn_pressed.png";
    static constexpr const char* SHARE_BTN_NORMAL = "share_btn_normal.png";
    static constexpr const char* SHARE_BTN_PRESSED = "share_btn_pressed.png";
    static constexpr const char* WHITE_32X32 = "white_32x32.png";
    static constexpr const char* INFO_BTN = "info.png";
    static constexpr const char* FOOD = "food.png";
    static constexpr const char* BOMB = "bomb.png";
    static constexpr const char* SKULL = "skull.png";
    static constexpr const char* BOMB_TICK_ON = "bomb_tick_on.png";
    static constexpr const char* BOMB_TICK_OFF = "bomb_tick_off.png";
    static constexpr const char* SCORE_UNIT = "";
    static constexpr const char* LEADERBOARD_BUTTON = "leaderboard_button.png";
    static constexpr const char* LEADERBOARD_BUTTON_PRESSED = "leaderboard_button_pressed.png";

    // Whole minutes, ":", then the seconds in two digits: 65 -> "1:05", 600 -> "10:00".
    // A negative duration (a corrupted record) keeps its sign in front: -65 -> "-1:05".
    static std::string formatTime(int seconds);
};
