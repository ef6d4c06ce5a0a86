#include "engine/platform/SettingsStore.h"

#include "engine/platform/Clock.h"
#include "engine/platform/FileUtils.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <sys/stat.h>
#include <unistd.h>

namespace engine {

namespace {

std::function<void()>& flushListener() {
    static std::function<void()> listener;
    return listener;
}

} // namespace

namespace {

std::unique_ptr<SettingsStore>& sharedSlot() {
    static std::unique_ptr<SettingsStore> store;
    return store;
}

enum class ReadResult { Ok, Missing, Failed };

ReadResult readFile(const std::string& path, std::string& out, int& errorCode) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        errorCode = errno;
        return errno == ENOENT ? ReadResult::Missing : ReadResult::Failed;
    }
    char buffer[16 * 1024];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            errorCode = errno;
            ::close(fd);
            return ReadResult::Failed;
        }
        if (got == 0) break;
        out.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    return ReadResult::Ok;
}

bool pathExists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

int saturatingInt(double value) {
    if (value >= static_cast<double>(std::numeric_limits<int>::max())) {
        return std::numeric_limits<int>::max();
    }
    if (value <= static_cast<double>(std::numeric_limits<int>::min())) {
        return std::numeric_limits<int>::min();
    }
    return static_cast<int>(value); // truncates toward zero
}

} // namespace

SettingsStore& SettingsStore::shared() {
    auto& slot = sharedSlot();
    if (!slot) {
        const std::string dir = FileUtils::shared().getWritablePath();
        // Without a writable directory the store still works in memory; flush reports failure.
        slot = std::make_unique<SettingsStore>(dir.empty() ? std::string() : dir + "settings.json");
    }
    return *slot;
}

void SettingsStore::setSharedPath(const std::string& path) {
    auto& slot = sharedSlot();
    if (!slot) {
        slot = std::make_unique<SettingsStore>(path);
        return;
    }
    slot->_filePath = path;
    slot->reload();
}

SettingsStore::SettingsStore(std::string filePath) : _filePath(std::move(filePath)) {
    load();
}

// Conversions between kinds: numbers convert freely (a double read as int truncates toward zero
// and saturates), bools read as 0/1 and numbers read as bools are "non-zero". Text is never parsed
// as a number nor numbers printed as text: such a read returns the caller's default, because a
// silently invented value is worse than a known fallback.
bool SettingsStore::getBool(const std::string& key, bool def) const {
    const auto it = _values.find(key);
    if (it == _values.end()) return def;
    if (const bool* b = std::get_if<bool>(&it->second)) return *b;
    if (const int* i = std::get_if<int>(&it->second)) return *i != 0;
    if (const double* d = std::get_if<double>(&it->second)) return *d != 0.0;
    return def;
}

int SettingsStore::getInt(const std::string& key, int def) const {
    const auto it = _values.find(key);
    if (it == _values.end()) return def;
    if (const int* i = std::get_if<int>(&it->second)) return *i;
    if (const double* d = std::get_if<double>(&it->second)) return saturatingInt(*d);
    if (const bool* b = std::get_if<bool>(&it->second)) return *b ? 1 : 0;
    return def;
}

double SettingsStore::getDouble(const std::string& key, double def) const {
    const auto it = _values.find(key);
    if (it == _values.end()) return def;
    if (const double* d = std::get_if<double>(&it->second)) return *d;
    if (const int* i = std::get_if<int>(&it->second)) return *i;
    if (const bool* b = std::get_if<bool>(&it->second)) return *b ? 1.0 : 0.0;
    return def;
}

std::string SettingsStore::getString(const std::string& key, const std::string& def) const {
    const auto it = _values.find(key);
    if (it == _values.end()) return def;
    if (const std::string* s = std::get_if<std::string>(&it->second)) return *s;
    return def;
}

void SettingsStore::forget(const std::string& key) {
    _foreign.erase(key);
}

void SettingsStore::setBool(const std::string& key, bool value) {
    forget(key);
    _values[key] = value;
}

void SettingsStore::setInt(const std::string& key, int value) {
    forget(key);
    _values[key] = value;
}

void SettingsStore::setDouble(const std::string& key, double value) {
    if (!std::isfinite(value)) {
        std::fprintf(stderr, "settings: refused a non-finite value for \"%s\"\n", key.c_str());
        return;
    }
    forget(key);
    _values[key] = value;
}

void SettingsStore::setString(const std::string& key, const std::string& value) {
    forget(key);
    _values[key] = value;
}

bool SettingsStore::hasKey(const std::string& key) const {
    return _values.count(key) != 0 || _foreign.count(key) != 0;
}

void SettingsStore::removeKey(const std::string& key) {
    _values.erase(key);
    _foreign.erase(key);
}

bool SettingsStore::flush() {
    if (_filePath.empty()) {
        std::fprintf(stderr, "settings: not saved, there is no writable data directory\n");
        return false;
    }

    // Keys and texts go out with explicit lengths, so any byte (NUL and quotes included) is
    // escaped and comes back unchanged.
    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
    writer.SetIndent(' ', 2);
    writer.StartObject();
    auto writeKey = [&](const std::string& key) {
        writer.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()), true);
    };
    for (const auto& [key, value] : _values) {
        writeKey(key);
        if (const bool* b = std::get_if<bool>(&value)) {
            writer.Bool(*b);
        } else if (const int* i = std::get_if<int>(&value)) {
            writer.Int(*i);
        } else if (const double* d = std::get_if<double>(&value)) {
            // Written with a fraction or exponent ("2.0"), so it reads back as a double.
            writer.Double(*d);
        } else {
            const auto& text = std::get<std::string>(value);
            writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()), true);
        }
    }
    for (const auto& [key, json] : _foreign) {
        writeKey(key);
        writer.RawValue(json.data(), json.size(), rapidjson::kObjectType);
    }
    writer.EndObject();

    std::string error;
    std::string text(buffer.GetString(), buffer.GetSize());
    text.push_back('\n');
    if (!writeFileAtomically(_filePath, text.data(), text.size(), &error)) {
        std::fprintf(stderr, "settings: not saved: %s\n", error.c_str());
        return false;
    }
    if (flushListener()) flushListener()();
    return true;
}

void SettingsStore::setFlushListener(std::function<void()> listener) {
    flushListener() = std::move(listener);
}

void SettingsStore::reload() {
    load();
}

void SettingsStore::moveAside(const std::string& reason) {
    // Never overwrite an earlier copy: two bad starts within one second get distinct names.
    const std::string base = _filePath + ".corrupt-" + std::to_string(clock::unixSeconds());
    std::string target = base;
    for (int n = 1; pathExists(target); ++n) target = base + "-" + std::to_string(n);
    if (::rename(_filePath.c_str(), target.c_str()) == 0) {
        std::fprintf(stderr,
                     "settings: %s is unreadable (%s); moved it to %s, starting from "
                     "defaults\n",
                     _filePath.c_str(), reason.c_str(), target.c_str());
    } else {
        std::fprintf(stderr,
                     "settings: %s is unreadable (%s) and could not be moved aside (%s); "
                     "starting from defaults\n",
                     _filePath.c_str(), reason.c_str(), std::strerror(errno));
    }
}

void SettingsStore::load() {
    _values.clear();
    _foreign.clear();
    if (_filePath.empty()) return;

    // Only the store itself is read: a temporary file left by a write that never reached its
    // rename is not the store and is ignored.
    std::string text;
    int errorCode = 0;
    switch (readFile(_filePath, text, errorCode)) {
    case ReadResult::Missing:
        return;
    case ReadResult::Failed:
        std::fprintf(stderr, "settings: cannot read %s: %s; starting from defaults\n",
                     _filePath.c_str(), std::strerror(errorCode));
        return;
    case ReadResult::Ok:
        break;
    }

    // The default parse decides the kinds. Its double conversion is off by an ulp for about a
    // quarter of all doubles, and the full-precision mode is not safe on hostile input, so the
    // digits of each number come from a second parse that keeps numbers as text, converted
    // with strtod, which is exact.
    rapidjson::Document document;
    document.Parse(text.data(), text.size());
    if (document.HasParseError()) {
        std::string reason = rapidjson::GetParseError_En(document.GetParseError());
        if (!reason.empty() && reason.back() == '.') reason.pop_back();
        moveAside(reason + " at byte " + std::to_string(document.GetErrorOffset()));
        return;
    }
    rapidjson::Document digits;
    digits.Parse<rapidjson::kParseNumbersAsStringsFlag>(text.data(), text.size());
    if (!document.IsObject()) {
        moveAside("not a JSON object");
        return;
    }

    const bool haveDigits = !digits.HasParseError() && digits.IsObject() &&
                            digits.MemberCount() == document.MemberCount();
    auto dropOutOfRange = [this](const std::string& key) {
        std::fprintf(stderr, "settings: dropped \"%s\" from %s: it holds a number out of range\n",
                     key.c_str(), _filePath.c_str());
    };
    rapidjson::SizeType index = 0;
    for (const auto& member : document.GetObject()) {
        const rapidjson::SizeType at = index++;
        std::string key(member.name.GetString(), member.name.GetStringLength());
        const auto& value = member.value;
        if (value.IsBool()) {
            _values[key] = value.GetBool();
        } else if (value.IsInt()) {
            _values[key] = value.GetInt();
        } else if (value.IsNumber()) {
            double exact = value.GetDouble();
            const rapidjson::Value* raw =
                haveDigits ? &(digits.MemberBegin() + at)->value : nullptr;
            if (raw && raw->IsString()) exact = std::strtod(raw->GetString(), nullptr);
            if (!std::isfinite(exact)) {
                // A number beyond the double range (10e308) reads as infinity, which no flush
                // could write back: the whole file would then be unreadable at the next start.
                // It is kept as the text it was, like an entry of a kind we do not handle.
                _values.erase(key);
                _foreign.erase(key);
                if (raw && raw->IsString())
                    _foreign[key] = std::string(raw->GetString(), raw->GetStringLength());
                else
                    dropOutOfRange(key);
                continue;
            }
            _values[key] = exact;
        } else if (value.IsString()) {
            _values[key] = std::string(value.GetString(), value.GetStringLength());
        } else {
            rapidjson::StringBuffer raw;
            rapidjson::Writer<rapidjson::StringBuffer> writer(raw);
            _values.erase(key);
            // The writer refuses a number beyond the double range and stops half way; that text
            // would make the file unreadable at the next start, so the entry is dropped instead.
            if (value.Accept(writer)) {
                _foreign[key] = std::string(raw.GetString(), raw.GetSize());
            } else {
                _foreign.erase(key);
                dropOutOfRange(key);
            }
            continue;
        }
        _foreign.erase(key);
    }
}

} // namespace engine
