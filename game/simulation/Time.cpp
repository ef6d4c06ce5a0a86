/*
 * Gives the simulation clock its single shared storage, starting at zero.
 */
#include "game/simulation/Time.h"

namespace iocore {

float Time::_time = 0.0f;
float Time::_delta = 0.0f;

} // namespace iocore
