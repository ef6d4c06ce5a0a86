#pragma once

#include "server/SourceKey.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace server {

// Where the answers to a peer go. The game logic names peers only by their key; each door (the
// UDP port, or any other way a client reaches the rooms) delivers the bytes in its own way.
class ReplySink {
public:
    virtual ~ReplySink() = default;
    virtual void send(SourceKey to, const uint8_t* data, size_t length) = 0;
};

// Answers collected for sending later in one go: the door flushes a whole batch with as few
// system calls as it can. Not thread-safe; each thread fills its own.
class Outbox : public ReplySink {
public:
    struct Entry {
        SourceKey to;
        size_t offset; // into bytes()
        size_t length;
    };

    void send(SourceKey to, const uint8_t* data, size_t length) override;
    const std::vector<Entry>& entries() const { return _entries; }
    const uint8_t* bytes() const { return _bytes.data(); }
    bool empty() const { return _entries.empty(); }
    void clear();

private:
    std::vector<Entry> _entries;
    std::vector<uint8_t> _bytes;
};

} // namespace server
