#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace testsupport {

// A millisecond clock that stands still, for code that waits for an event until its own time-out
// runs out (the join window, the server probe). With no time passing on it, only the event the
// test is about can end the wait, however slowly the machine runs. Should the event never come,
// the clock jumps far past any time-out once `guard` of real time has gone by, so the wait ends
// and the test fails instead of hanging; jumped() tells the test that happened. Copies of
// function() share the clock and keep it alive; it may be read from any thread.
class StillClock {
public:
    static constexpr int64_t AT = 1'000'000;
    static constexpr int64_t JUMPED = AT + 1'000'000'000;

    explicit StillClock(std::chrono::steady_clock::duration guard = std::chrono::seconds(20))
        : _state(std::make_shared<State>()) {
        _state->deadline = std::chrono::steady_clock::now() + guard;
    }

    int64_t now() const { return read(*_state); }
    bool jumped() const { return _state->jumped.load(); }
    std::function<int64_t()> function() const {
        return [state = _state] { return read(*state); };
    }

private:
    struct State {
        std::chrono::steady_clock::time_point deadline;
        std::atomic<bool> jumped{false};
    };

    static int64_t read(State& state) {
        if (!state.jumped.load() && std::chrono::steady_clock::now() >= state.deadline) {
            state.jumped = true;
        }
        return state.jumped.load() ? JUMPED : AT;
    }

    std::shared_ptr<State> _state;
};

} // namespace testsupport
