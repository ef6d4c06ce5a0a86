#include "game/rules/NameLedger.h"

#include "game/rules/Player.h"

#include <functional>

size_t NameLedger::hashOf(const std::string& name) {
    return std::hash<std::string>{}(name);
}

void NameLedger::gather(const bin<Player>& players) {
    size_t slots = 16;
    while (slots < 4 * players.size()) slots *= 2;
    _entries.assign(slots, Entry{});
    _mask = slots - 1;
    _used = 0;
    for (const auto& [id, creature] : players)
        if (creature) put(creature, id);
    _registry = &players;
    _insertionsSeen = players.insertions();
}

void NameLedger::put(const Player* creature, int32_t id) {
    const size_t hash = hashOf(creature->getName());
    size_t i = hash & _mask;
    while (_entries[i].creature) i = (i + 1) & _mask;
    _entries[i] = Entry{creature, id, false, hash};
    ++_used;
}

bool NameLedger::taken(const bin<Player>& players, const std::string& name) {
    if (_registry != &players || players.insertions() != _insertionsSeen) gather(players);
    const size_t hash = hashOf(name);
    for (size_t i = hash & _mask; _entries[i].creature; i = (i + 1) & _mask) {
        Entry& entry = _entries[i];
        if (entry.gone || entry.hash != hash) continue;
        // Only a creature still registered is read: the registry holds it alive.
        if (players.get(entry.id) != entry.creature) {
            entry.gone = true;
            continue;
        }
        if (entry.creature->getName() == name) return true;
    }
    return false;
}

void NameLedger::registered(const bin<Player>& players, int32_t id, const Player* creature) {
    // Anything else that joined since would be missing: the next look-up gathers again.
    if (_registry != &players || players.insertions() != _insertionsSeen + 1) return;
    if (!creature || players.get(id) != creature) return;
    // Kept at most half full, gone entries included, so that probes stay short.
    if (2 * (_used + 1) > _entries.size()) {
        gather(players);
        return;
    }
    put(creature, id);
    _insertionsSeen = players.insertions();
}
