#pragma once

// Declared by name only: the interface and the match include the systems that read this file.
class UserInterface;
class Game;
class SocketWrapper;
class IMatchView;
class IMatchHud;

// Process-wide pointers through which systems reach the current match interface and match
// without holding a reference. All empty at start; none of them owns what it points to.
class Locater {
public:
    // Set when a match scene builds its interface.
    static UserInterface* _ui;
    // Set when an offline match starts, cleared when a match returns to the menu.
    static Game* _game;
    // Never set: the online match owns its transport.
    static SocketWrapper* _socket;
    // The narrow views of the current match and its HUD that the rule systems call (see
    // game/rules/RuleHooks.h); set and cleared together with _game and _ui.
    static IMatchView* _matchView;
    static IMatchHud* _matchHud;
};
