#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace server {

// What the game loop tells the health endpoint, which answers on the web service's threads.
class Health {
public:
    enum class State { Starting, Ready, Draining };

    // The loop's figures, published about once a second.
    struct Figures {
        int rooms = 0;
        int players = 0;
        int bots = 0;
        int freeSlots = 0;
        int sessions = 0;
        uint64_t datagramsIn = 0;
        uint64_t datagramsOut = 0;
        uint64_t bytesIn = 0;
        uint64_t bytesOut = 0;
        uint64_t malformed = 0;
        uint64_t throttled = 0;
        uint64_t refusedJoins = 0;
        uint64_t clampedReports = 0;
        // Sessions since the start: opened, and ended by LEAVE, by silence, after the player's
        // death, and closed by the drain. Opened minus the endings is what is open now.
        uint64_t sessionsOpened = 0;
        uint64_t sessionsLeft = 0;
        uint64_t sessionsSilent = 0;
        uint64_t sessionsKilled = 0;
        uint64_t sessionsDrained = 0;
        double stepMsAverage = 0.0; // CPU time of one step of every room, last second
        double stepMsMax = 0.0;
    };

    static const char* nameOf(State state);

    void setState(State state);
    State state() const;
    void publish(const Figures& figures);
    Figures figures() const;

    // {"state": ..., "free_slots": ..., ...}
    std::string json() const;

private:
    mutable std::mutex _mutex;
    State _state = State::Starting;
    Figures _figures;
};

} // namespace server
