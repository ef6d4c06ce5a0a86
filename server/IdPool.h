#pragma once

#include <cstdint>
#include <deque>
#include <vector>

namespace server {

// The player ids of one room. Ids travel as u16, so they are drawn from 1..65535 and given
// back when a player goes; a freed id is reused last (first in, first out), so that a client
// still holding a stale record of a departed player is unlikely to meet its id again soon.
// Id 0 is never handed out: it is the offline match's local player.
class IdPool {
public:
    IdPool() {
        for (uint32_t id = 1; id <= 0xFFFF; ++id) _free.push_back(static_cast<uint16_t>(id));
    }
    // 0 when every id is taken.
    uint16_t take() {
        if (_free.empty()) return 0;
        const uint16_t id = _free.front();
        _free.pop_front();
        return id;
    }
    void give(uint16_t id) {
        if (id != 0) _free.push_back(id);
    }
    size_t available() const { return _free.size(); }

private:
    std::deque<uint16_t> _free;
};

} // namespace server
