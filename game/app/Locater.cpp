#include "game/app/Locater.h"

UserInterface* Locater::_ui = nullptr;
Game* Locater::_game = nullptr;
SocketWrapper* Locater::_socket = nullptr;
