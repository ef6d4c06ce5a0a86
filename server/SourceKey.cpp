/*
 * Packs IPv4 peers into 64-bit keys and unpacks them again for sending, per-address counting and
 * display text. Addresses and ports are turned to host order on the way in and back to network
 * order on the way out, so the shifts and masks work on plain numbers.
 */
#include "server/SourceKey.h"

#include <arpa/inet.h>

namespace server {

SourceKey sourceKeyOf(const sockaddr_in& address) {
    return (static_cast<uint64_t>(ntohl(address.sin_addr.s_addr)) << 16) | ntohs(address.sin_port);
}

// Address 0x7F000001 with serial 0x12345 gives low 0x2345 and high 1, so the key is
// 0x80017F0000012345. Bit 31 of the serial is masked off, since it would land on CONNECTION_BIT.
SourceKey connectionKeyOf(uint32_t address, uint32_t serial) {
    const uint64_t low = serial & 0xFFFFu;
    const uint64_t high = (serial >> 16) & 0x7FFFu;
    return CONNECTION_BIT | (high << 48) | (static_cast<uint64_t>(address) << 16) | low;
}

uint32_t addressOf(SourceKey key) {
    // Keys of other doors hash down to an address of their own, outside nothing in particular:
    // per-address limits then count each such peer apart.
    if (!isUdpKey(key) && !isConnection(key)) return static_cast<uint32_t>(key ^ (key >> 32));
    // The cast drops bits 48 and up, where a connection key holds its marker and upper serial
    // bits.
    return static_cast<uint32_t>(key >> 16);
}

sockaddr_in socketAddressOf(SourceKey key) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(static_cast<uint32_t>(key >> 16));
    a.sin_port = htons(static_cast<uint16_t>(key & 0xFFFFu));
    return a;
}

std::string describeSource(const sockaddr_in& address) {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(address.sin_port));
}

std::string describeSource(SourceKey key) {
    if (isConnection(key)) {
        in_addr address{};
        address.s_addr = htonl(addressOf(key));
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &address, text, sizeof text);
        const uint64_t serial = (key & 0xFFFFu) | (((key >> 48) & 0x7FFFu) << 16);
        return "ws#" + std::to_string(serial) + " from " + text;
    }
    if (!isUdpKey(key)) return "peer #" + std::to_string(key - UDP_KEY_END);
    return describeSource(socketAddressOf(key));
}

} // namespace server
