#pragma once

#include <functional>
#include <map>
#include <string>
#include <variant>

namespace engine {

// Persistent key-value store for the player's profile and small preferences. Each value keeps its
// kind (bool, int, double, text). Changes live in memory until flush(), which replaces the file
// atomically. Main thread only.
class SettingsStore {
public:
    // "settings.json" in the writable directory, opened on first use.
    static SettingsStore& shared();
    // Points the shared store at another file and reloads it from there (tests, headless runs).
    static void setSharedPath(const std::string& path);
    // Called after every successful flush of any store: where files only last once they are
    // handed on (the browser's IndexedDB), that is when to hand them on. Null: nothing.
    static void setFlushListener(std::function<void()> listener);

    explicit SettingsStore(std::string filePath);

    // Getters return def for absent keys. A value of another kind is converted: int <-> double
    // (double to int truncates toward zero and saturates at the int range), bool -> 0/1,
    // int/double -> bool (non-zero is true). Text never converts to or from numbers; a text value
    // read as a number, or a number read as text, yields def.
    bool getBool(const std::string& key, bool def = false) const;
    int getInt(const std::string& key, int def = 0) const;
    double getDouble(const std::string& key, double def = 0.0) const;
    std::string getString(const std::string& key, const std::string& def = "") const;

    void setBool(const std::string& key, bool value);
    void setInt(const std::string& key, int value);
    // JSON has no NaN or infinity, so such a value is refused (one line on stderr) and the key
    // keeps what it had; storing it would make the whole file unwritable.
    void setDouble(const std::string& key, double value);
    void setString(const std::string& key, const std::string& value);

    bool hasKey(const std::string& key) const;
    void removeKey(const std::string& key);

    // Writes the whole store atomically. False (with one line on stderr) when the file could not
    // be written; the in-memory values are kept either way.
    bool flush();
    // Drops unsaved changes and re-reads the file.
    void reload();

    const std::string& getFilePath() const { return _filePath; }

private:
    using Value = std::variant<bool, int, double, std::string>;

    void load();
    void moveAside(const std::string& reason);
    void forget(const std::string& key);

    std::string _filePath;
    std::map<std::string, Value> _values;
    // Members of a kind we do not handle (null, arrays, objects), kept as their JSON text so a
    // hand-edited entry survives the next flush.
    std::map<std::string, std::string> _foreign;
};

} // namespace engine
