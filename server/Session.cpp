#include "server/Session.h"

#include <arpa/inet.h>

namespace server {

SourceKey sourceKeyOf(const sockaddr_in& address) {
    return (static_cast<uint64_t>(ntohl(address.sin_addr.s_addr)) << 16) | ntohs(address.sin_port);
}

uint32_t addressOf(SourceKey key) {
    return static_cast<uint32_t>(key >> 16);
}

std::string describeSource(const sockaddr_in& address) {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(address.sin_port));
}

Session* SessionTable::find(SourceKey key) {
    auto it = _sessions.find(key);
    return it == _sessions.end() ? nullptr : &it->second;
}

Session& SessionTable::add(Session session) {
    const SourceKey key = session.key;
    auto [it, inserted] = _sessions.insert_or_assign(key, std::move(session));
    if (inserted) ++_perAddress[addressOf(key)];
    return it->second;
}

void SessionTable::remove(SourceKey key) {
    if (_sessions.erase(key) == 0) return;
    auto it = _perAddress.find(addressOf(key));
    if (it != _perAddress.end() && --it->second <= 0) _perAddress.erase(it);
}

int SessionTable::sessionsAt(uint32_t address) const {
    auto it = _perAddress.find(address);
    return it == _perAddress.end() ? 0 : it->second;
}

void SessionTable::forEach(const std::function<void(Session&)>& callback) {
    for (auto& [key, session] : _sessions) callback(session);
}

std::vector<SourceKey>
SessionTable::select(const std::function<bool(const Session&)>& predicate) const {
    std::vector<SourceKey> keys;
    for (const auto& [key, session] : _sessions)
        if (predicate(session)) keys.push_back(key);
    return keys;
}

} // namespace server
