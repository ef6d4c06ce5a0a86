#pragma once

#include "game/simulation/Bin.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class Player;

// Which names the creatures of one registry carry, kept from one look-up to the next: a bot
// spawner asks for up to every listed name (and then numbered ones) for each bot it places, and
// gathering the names of a full arena for every bot made each spawn cost as much as the whole
// crowd.
//
// The ledger lists each creature under its name as it was registered. Creatures that leave are
// found out lazily: an entry counts only while its creature is still registered under its id,
// and a creature's name never changes. Creatures that join are not seen at all, so the ledger
// gathers the registry again whenever it has had an insert that was not reported to it.
class NameLedger {
public:
    // Whether a creature registered in `players` carries the name.
    bool taken(const bin<Player>& players, const std::string& name);
    // Reports a creature just registered in `players` under id (its last insert).
    void registered(const bin<Player>& players, int32_t id, const Player* creature);

private:
    struct Entry {
        const Player* creature = nullptr; // null: never used (ends a probe)
        int32_t id = 0;
        bool gone = false; // left the registry: skipped, but still part of the probes
        size_t hash = 0;
    };

    void gather(const bin<Player>& players);
    void put(const Player* creature, int32_t id);
    static size_t hashOf(const std::string& name);

    std::vector<Entry> _entries;
    size_t _mask = 0;
    size_t _used = 0; // entries that are not null, gone ones included
    const bin<Player>* _registry = nullptr;
    uint64_t _insertionsSeen = 0;
};
