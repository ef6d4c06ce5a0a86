#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace server {

// A table by id (the pellets, creatures and bombs a client was told of, a room's people, the
// server's sessions by source):
// open addressing (linear probing, erasure by shifting back, no tombstones) in one flat block,
// since every view query looks up each pellet that went, came or crossed the view's edges and
// each creature and bomb it sees, and every report its person. Pellet ids (spots) are spread too
// evenly over 32 bits for an array indexed by id.
template <typename Value, typename Key = uint32_t> class IdMap {
public:
    size_t size() const { return _count; }
    bool empty() const { return _count == 0; }
    size_t count(Key id) const { return find(id) ? 1 : 0; }

    Value* find(Key id) { return const_cast<Value*>(static_cast<const IdMap*>(this)->find(id)); }
    const Value* find(Key id) const {
        if (_slots.empty()) return nullptr;
        for (size_t i = home(id);; i = (i + 1) & _mask) {
            const Slot& slot = _slots[i];
            if (!slot.used) return nullptr;
            if (slot.id == id) return &slot.value;
        }
    }
    // The value of the id, made (value-initialised) when the id is new.
    // Looking up an id already known moves nothing, so it may be done while going over the
    // entries with forEach.
    Value& operator[](Key id) {
        if (Value* known = find(id)) return *known;
        if ((_count + 1) * 4 > _slots.size() * 3) grow();
        size_t i = home(id);
        while (_slots[i].used) i = (i + 1) & _mask;
        _slots[i] = Slot{Value{}, id, true};
        ++_count;
        return _slots[i].value;
    }
    bool erase(Key id) {
        if (_slots.empty()) return false;
        size_t i = home(id);
        for (; _slots[i].used; i = (i + 1) & _mask) {
            if (_slots[i].id != id) continue;
            eraseAt(i);
            return true;
        }
        return false;
    }
    void clear() {
        _slots.clear();
        _mask = 0;
        _count = 0;
    }

    // Calls back with every id and its value, in no particular order; the callback may change
    // the value but must neither add nor erase.
    template <typename Callback> void forEach(Callback&& callback) {
        for (Slot& slot : _slots)
            if (slot.used) callback(slot.id, slot.value);
    }
    template <typename Callback> void forEach(Callback&& callback) const {
        for (const Slot& slot : _slots)
            if (slot.used) callback(slot.id, slot.value);
    }

private:
    struct Slot {
        Value value;
        Key id = 0;
        bool used = false;
    };

    size_t home(Key id) const {
        // Fibonacci hashing: the spots' bits are mixed into the top, which picks the slot.
        return static_cast<size_t>((static_cast<uint64_t>(id) * 0x9E3779B97F4A7C15ull) >> 32) &
               _mask;
    }
    void eraseAt(size_t hole) {
        // Entries of the run after the hole move back into it when the hole lies between their
        // home and where they are, so that every entry stays reachable from its home.
        size_t next = (hole + 1) & _mask;
        while (_slots[next].used) {
            const size_t want = home(_slots[next].id);
            const bool movable = ((next - want) & _mask) >= ((next - hole) & _mask);
            if (movable) {
                _slots[hole] = std::move(_slots[next]);
                hole = next;
            }
            next = (next + 1) & _mask;
        }
        _slots[hole].used = false;
        --_count;
    }
    void grow() {
        std::vector<Slot> old;
        old.swap(_slots);
        _slots.resize(old.empty() ? 64 : old.size() * 2);
        _mask = _slots.size() - 1;
        _count = 0;
        for (Slot& slot : old)
            if (slot.used) (*this)[slot.id] = std::move(slot.value);
    }

    std::vector<Slot> _slots;
    size_t _mask = 0;
    size_t _count = 0;
};

} // namespace server
