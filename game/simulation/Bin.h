#pragma once

#include "game/simulation/Entity.h"
#include "game/simulation/Geometry.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <unordered_map>

// The registry of one kind of entity (players or bombs) by id. It holds one reference on each
// entity it lists: inserting retains, erasing and replacing release. Iteration follows the hash
// map's node order, which carries no meaning.
//
// The engine keeps its registries of still-incomplete types (the rule classes include the
// engine, not the other way round), so nothing that tears a registry down may need T to be
// complete. The conversion to the entity base is captured when the first entry arrives,
// where T is complete, and used for every release.
template <typename T> class bin {
public:
    using Map = std::unordered_map<int32_t, T*>;
    using const_iterator = typename Map::const_iterator;

    bin() = default;
    bin(const bin&) = delete;
    bin& operator=(const bin&) = delete;
    ~bin() { clear(); }

    // Registers the entity under the id, releasing whatever was registered there before.
    void insert(int32_t id, T* entity) {
        static_assert(std::is_base_of_v<Entity, T>, "registries hold entities only");
        if (!entity) return;
        _toEntity = [](T* e) -> Entity* { return e; };
        ++_insertions;
        static_cast<Entity*>(entity)->retain();
        ++_revision;
        auto [it, inserted] = _entries.try_emplace(id, entity);
        if (!inserted) {
            T* previous = it->second;
            it->second = entity;
            _toEntity(previous)->release();
        }
    }

    // Returns how many entries were removed (0 or 1).
    size_t erase(int32_t id) {
        auto it = _entries.find(id);
        if (it == _entries.end()) return 0;
        erase(it);
        return 1;
    }
    const_iterator erase(const_iterator it) {
        ++_revision;
        T* entity = it->second;
        auto next = _entries.erase(it);
        _toEntity(entity)->release();
        return next;
    }
    void clear() {
        // Detached first so that a destructor run by the release sees a consistent registry.
        ++_revision;
        Map entries;
        entries.swap(_entries);
        for (auto& entry : entries) _toEntity(entry.second)->release();
    }

    const_iterator find(int32_t id) const { return _entries.find(id); }
    bool contains(int32_t id) const { return _entries.count(id) != 0; }
    // The entity under the id, or null.
    T* get(int32_t id) const {
        auto it = _entries.find(id);
        return it == _entries.end() ? nullptr : it->second;
    }
    size_t size() const { return _entries.size(); }
    // How many inserts the registry has had: while the count stands still, nothing has joined
    // (an entry replaced under its id counts as joining), whatever may have left.
    uint64_t insertions() const { return _insertions; }
    bool empty() const { return _entries.empty(); }
    // Counts the registry's changes (entries registered, replaced or removed): while it stays
    // the same, so do the entries and their order.
    uint64_t revision() const { return _revision; }
    const_iterator begin() const { return _entries.begin(); }
    const_iterator end() const { return _entries.end(); }

    // Calls back (other, entry) for every entry whose circle overlaps or touches other's;
    // true when it called back at least once. The callback must not add or remove entries.
    template <typename U, typename Callback> bool colAll(U* other, Callback&& callback) const {
        static_assert(std::is_base_of_v<Entity, U>, "only entities collide");
        bool called = false;
        engine::Vec2 position = other->getPosition();
        float radius = static_cast<float>(other->getRadius());
        for (const auto& entry : _entries) {
            T* candidate = entry.second;
            if (is_overlapping_circle(position, radius, candidate->getPosition(),
                                      static_cast<float>(candidate->getRadius()))) {
                callback(other, candidate);
                called = true;
            }
        }
        return called;
    }

    // Stops the timed actions of every entry (used when a match is torn down, so that no fuse
    // fires into a dead engine).
    void stopAllActions() {
        for (auto& entry : _entries) _toEntity(entry.second)->stopAllActions();
    }

private:
    Map _entries;
    uint64_t _revision = 0;
    Entity* (*_toEntity)(T*) = nullptr;
    uint64_t _insertions = 0;
};
