/*
 * Gives the static pointers their single definition, which every including file shares.
 */
#include "game/app/Locater.h"

UserInterface* Locater::_ui = nullptr;
Game* Locater::_game = nullptr;
SocketWrapper* Locater::_socket = nullptr;
IMatchView* Locater::_matchView = nullptr;
IMatchHud* Locater::_matchHud = nullptr;
