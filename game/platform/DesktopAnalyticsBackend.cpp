/*
 * Builds each event as one JSON object in memory and appends it to the log as a single line. The
 * logging methods return early when disabled, then write the shared header and their own fields
 * before appendLine() opens the file. The build in the header is whatever configureBuild() stored
 * last, so lines logged before that call carry an empty one.
 */
#include "game/platform/DesktopAnalyticsBackend.h"

#include "engine/platform/Clock.h"
#include "game/platform/Utf8.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

// Caller-supplied names, keys and values go through here because the writer does not check
// encoding by default. The explicit length keeps a zero byte inside the text from ending it early.
void writeText(JsonWriter& w, const std::string& text) {
    std::string valid = toValidUtf8(text);
    w.String(valid.data(), static_cast<rapidjson::SizeType>(valid.size()));
}

// JSON has no NaN or infinity; such a value is written as null instead of breaking the line.
void writeReal(JsonWriter& w, double value) {
    if (std::isfinite(value))
        w.Double(value);
    else
        w.Null();
}

// Expects an object to be open already; the caller adds its own members and closes it.
void writeHeader(JsonWriter& w, const char* kind, const std::string& build) {
    w.Key("kind");
    w.String(kind);
    w.Key("time");
    w.Int64(engine::clock::unixSeconds());
    w.Key("build");
    writeText(w, build);
}

} // namespace

std::shared_ptr<DesktopAnalyticsBackend>
DesktopAnalyticsBackend::fromEnvironment(const std::string& writableDir) {
    const char* flag = std::getenv(ENABLE_VARIABLE);
    // Only the exact text "1" enables the log; "true" or "01" does not. The directory is tested
    // here because an empty one still yields a non-empty path, the bare file name, which the
    // constructor would accept.
    bool enabled = flag != nullptr && std::strcmp(flag, "1") == 0 && !writableDir.empty();
    std::string path = writableDir;
    if (!path.empty() && path.back() != '/') path += '/';
    path += LOG_FILE;
    return std::make_shared<DesktopAnalyticsBackend>(path, enabled);
}

// The second initialiser reads the member, as the argument has been moved from by then; this
// relies on _logPath being declared before _enabled.
DesktopAnalyticsBackend::DesktopAnalyticsBackend(std::string logPath, bool enabled)
    : _logPath(std::move(logPath)), _enabled(enabled && !_logPath.empty()) {}

void DesktopAnalyticsBackend::logEvent(const std::string& name,
                                       const std::vector<AnalyticsParameter>& params) {
    if (!_enabled) return;
    rapidjson::StringBuffer buffer;
    JsonWriter w(buffer);
    w.StartObject();
    writeHeader(w, "event", _build);
    w.Key("name");
    writeText(w, name);
    w.Key("params");
    w.StartObject();
    for (const AnalyticsParameter& p : params) {
        // Inside an object the writer takes strings in key position as keys, so writeText() serves
        // here too. Each case below must then write exactly one value to keep the pairs aligned.
        writeText(w, p.key);
        switch (p.kind) {
        case AnalyticsParameter::Kind::Text:
            writeText(w, p.text);
            break;
        case AnalyticsParameter::Kind::Integer:
            w.Int64(p.integer);
            break;
        case AnalyticsParameter::Kind::Real:
            writeReal(w, p.real);
            break;
        }
    }
    w.EndObject();
    w.EndObject();
    appendLine(buffer.GetString());
}

// Leaves "value" out altogether, which distinguishes this event from one whose value was not
// finite and reads null.
void DesktopAnalyticsBackend::addDesignEvent(const std::string& eventId) {
    if (!_enabled) return;
    rapidjson::StringBuffer buffer;
    JsonWriter w(buffer);
    w.StartObject();
    writeHeader(w, "design", _build);
    w.Key("id");
    writeText(w, eventId);
    w.EndObject();
    appendLine(buffer.GetString());
}

void DesktopAnalyticsBackend::addDesignEvent(const std::string& eventId, float value) {
    if (!_enabled) return;
    rapidjson::StringBuffer buffer;
    JsonWriter w(buffer);
    w.StartObject();
    writeHeader(w, "design", _build);
    w.Key("id");
    writeText(w, eventId);
    w.Key("value");
    // The float widens to double, so 0.1f is logged as 0.10000000149011612.
    writeReal(w, value);
    w.EndObject();
    appendLine(buffer.GetString());
}

// Takes the line without its newline. JSON escapes line breaks inside texts, so one call adds one
// line.
void DesktopAnalyticsBackend::appendLine(const std::string& line) const {
    // Opened per line: events are rare (match ends, unlocks), and nothing stays open if the
    // process dies. A failure to write drops the line, as a failed send would.
    std::FILE* file = std::fopen(_logPath.c_str(), "a");
    if (file == nullptr) return;
    std::fwrite(line.data(), 1, line.size(), file);
    std::fputc('\n', file);
    std::fclose(file);
}
