#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <string>

namespace server {

// A peer of the game: the key its session and its rate are filed under. A UDP peer's key is its
// IPv4 address and port, packed as address << 16 | port (below UDP_KEY_END); keys from
// UDP_KEY_END up are free for peers that reach the server another way (their door names them).
using SourceKey = uint64_t;
constexpr SourceKey UDP_KEY_END = SourceKey{1} << 48;

SourceKey sourceKeyOf(const sockaddr_in& address);
inline bool isUdpKey(SourceKey key) {
    return key < UDP_KEY_END;
}
// The IPv4 address of a UDP key (what per-address limits count); other keys count as their own
// address.
uint32_t addressOf(SourceKey key);
// The socket address of a UDP key.
sockaddr_in socketAddressOf(SourceKey key);
std::string describeSource(const sockaddr_in& address);
std::string describeSource(SourceKey key);

} // namespace server
