#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <string>

namespace server {

// A peer of the game: the key its session and its rate are filed under, and where its answers
// go. A UDP peer's key is its IPv4 address and port, packed as address << 16 | port (below
// UDP_KEY_END); keys from UDP_KEY_END up are free for peers that reach the server another way
// (their door names them and delivers their answers). The WebSocket door's connections are such
// keys: CONNECTION_BIT set, the peer's IPv4 address in the same place as a UDP key's and a
// connection number in the bits left (the low 16 and bits 48 to 62). So addressOf() is the IPv4
// address the per-address limits count for both doors, and every table keyed by source
// (sessions, pending sessions, the throttle) takes both alike.
using SourceKey = uint64_t;
constexpr SourceKey UDP_KEY_END = SourceKey{1} << 48;
constexpr SourceKey CONNECTION_BIT = SourceKey{1} << 63;

SourceKey sourceKeyOf(const sockaddr_in& address);
inline bool isUdpKey(SourceKey key) {
    return key < UDP_KEY_END;
}
// The key of connection number `serial` (its low 31 bits) from the IPv4 address (host order).
SourceKey connectionKeyOf(uint32_t address, uint32_t serial);
inline bool isConnection(SourceKey key) {
    return (key & CONNECTION_BIT) != 0;
}
// The IPv4 address of a UDP or connection key (what per-address limits count); other keys count
// as their own address.
uint32_t addressOf(SourceKey key);
// The socket address of a UDP key.
sockaddr_in socketAddressOf(SourceKey key);
std::string describeSource(const sockaddr_in& address);
std::string describeSource(SourceKey key);

} // namespace server
