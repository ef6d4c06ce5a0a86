#pragma once

#include <cstdint>

namespace testsupport {

// Ports on 127.0.0.1 that answer nothing and that nobody else can take while the test process
// lives: each is a socket bound here and kept open until exit. A port that was merely found free
// and closed again could be handed to a server another test starts meanwhile (or to a leftover
// of an earlier run), which would then answer where the test expects silence.
//
// TCP: bound but never listening, so a connection is refused at once.
uint16_t reservedRefusingTcpPort();
// UDP: bound but never read, so whatever is sent there gets no answer.
uint16_t reservedSilentUdpPort();

} // namespace testsupport
