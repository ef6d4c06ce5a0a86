/*
 * Holds the server's state and its latest figures behind one mutex, so threads may set and read
 * them at the same time. Each is replaced whole by its own call, and json() renders a copy of both
 * as one flat object.
 */
#include "server/Health.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace server {

const char* Health::nameOf(State state) {
    switch (state) {
    case State::Starting:
        return "starting";
    case State::Ready:
        return "ready";
    case State::Draining:
        return "draining";
    }
    // Reached only by a value outside the three enumerators.
    return "starting";
}

void Health::setState(State state) {
    std::lock_guard<std::mutex> lock(_mutex);
    _state = state;
}

Health::State Health::state() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _state;
}

void Health::publish(const Figures& figures) {
    std::lock_guard<std::mutex> lock(_mutex);
    _figures = figures;
}

Health::Figures Health::figures() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _figures;
}

std::string Health::json() const {
    State state;
    Figures f;
    {
        // One lock covers both copies, so no change can fall between them; it is released before
        // the writing starts, so building the text holds up no setter.
        std::lock_guard<std::mutex> lock(_mutex);
        state = _state;
        f = _figures;
    }
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    w.StartObject();
    w.Key("state");
    w.String(nameOf(state));
    // A draining server takes nobody, whatever places it has.
    w.Key("free_slots");
    // Starting reports 0 as well: with freeSlots at 12, only Ready shows 12. The other figures are
    // written whatever the state.
    w.Int(state == State::Ready ? f.freeSlots : 0);
    w.Key("rooms");
    w.Int(f.rooms);
    w.Key("players");
    w.Int(f.players);
    w.Key("bots");
    w.Int(f.bots);
    w.Key("sessions");
    w.Int(f.sessions);
    w.Key("datagrams_in");
    w.Uint64(f.datagramsIn);
    w.Key("datagrams_out");
    w.Uint64(f.datagramsOut);
    w.Key("bytes_in");
    w.Uint64(f.bytesIn);
    w.Key("bytes_out");
    w.Uint64(f.bytesOut);
    w.Key("malformed");
    w.Uint64(f.malformed);
    w.Key("throttled");
    w.Uint64(f.throttled);
    w.Key("refused_joins");
    w.Uint64(f.refusedJoins);
    w.Key("clamped_reports");
    w.Uint64(f.clampedReports);
    w.Key("sessions_opened");
    w.Uint64(f.sessionsOpened);
    w.Key("sessions_left");
    w.Uint64(f.sessionsLeft);
    w.Key("sessions_silent");
    w.Uint64(f.sessionsSilent);
    w.Key("sessions_killed");
    w.Uint64(f.sessionsKilled);
    w.Key("sessions_drained");
    w.Uint64(f.sessionsDrained);
    w.Key("step_ms_avg");
    // Both step times must be finite, since the writer's default flags refuse NaN and infinity.
    w.Double(f.stepMsAverage);
    w.Key("step_ms_max");
    w.Double(f.stepMsMax);
    w.EndObject();
    // The returned string copies the text before the local buffer is destroyed.
    return buffer.GetString();
}

} // namespace server
