#include "server/Session.h"

#include <gtest/gtest.h>

#include <random>
#include <unordered_map>

namespace {

server::Session sessionOf(server::SourceKey key, uint16_t playerId) {
    server::Session s;
    s.key = key;
    s.playerId = playerId;
    return s;
}

} // namespace

// Against a plain map, through growth and removals in random order: every key still in is found
// (at the session it was given, which never moves), none taken out is, and the per-address
// counts follow. Keys crowd a few addresses with ports in a row, as a load of clients does.
TEST(SessionTable, FindsWhatItHoldsThroughGrowthAndRemovals) {
    server::SessionTable table;
    std::unordered_map<server::SourceKey, server::Session*> model;
    std::mt19937 random(21);
    std::vector<server::SourceKey> keys;
    for (uint32_t address = 1; address <= 4; ++address)
        for (uint32_t port = 1000; port < 1600; ++port)
            keys.push_back(server::SourceKey{0x7F000000u + address} << 16 | port);
    std::shuffle(keys.begin(), keys.end(), random);

    auto check = [&] {
        ASSERT_EQ(table.size(), model.size());
        for (server::SourceKey key : keys) {
            auto it = model.find(key);
            server::Session* found = table.find(key);
            if (it == model.end()) {
                ASSERT_EQ(found, nullptr) << "key " << key << " was taken out";
            } else {
                ASSERT_EQ(found, it->second) << "key " << key << " moved or went missing";
                ASSERT_EQ(found->key, key);
            }
        }
        for (uint32_t address = 1; address <= 4; ++address) {
            int expected = 0;
            for (const auto& [key, session] : model)
                expected += server::addressOf(key) == 0x7F000000u + address ? 1 : 0;
            ASSERT_EQ(table.sessionsAt(0x7F000000u + address), expected);
        }
    };
    for (size_t i = 0; i < keys.size(); ++i) {
        model[keys[i]] = &table.add(sessionOf(keys[i], static_cast<uint16_t>(i)));
        // Now and then some of what is in goes, so that removals meet runs of every length.
        if (i % 7 == 6) {
            auto it = model.begin();
            std::advance(it, random() % model.size());
            table.remove(it->first);
            model.erase(it);
        }
        if (i % 300 == 0) check();
    }
    check();
    std::shuffle(keys.begin(), keys.end(), random);
    for (size_t i = 0; i < keys.size(); ++i) {
        table.remove(keys[i]);
        model.erase(keys[i]);
        if (i % 300 == 0) check();
    }
    check();

    // Adding a key that is in replaces its session in place.
    server::Session& first = table.add(sessionOf(keys[0], 1));
    server::Session& again = table.add(sessionOf(keys[0], 2));
    EXPECT_EQ(&first, &again);
    EXPECT_EQ(table.find(keys[0])->playerId, 2);
    EXPECT_EQ(table.size(), 1u);
    EXPECT_EQ(table.sessionsAt(server::addressOf(keys[0])), 1);
}
