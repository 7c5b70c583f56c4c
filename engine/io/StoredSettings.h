#pragma once

#include <map>
#include <string>

namespace engine {

// A small persistent store of string values by key, kept in the writable directory as the value-map file
// "stored_settings.json". Every change is written through at once (atomically); `flush` retries a write
// that failed. Main thread only.
class StoredSettings {
public:
    // The process-wide store, loaded from the writable directory on first use.
    static StoredSettings* getInstance();

    // The value of `key`, or `fallback` when absent.
    std::string getStringForKey(const std::string& key, const std::string& fallback = "") const;
    void setStringForKey(const std::string& key, const std::string& value);
    bool hasKey(const std::string& key) const { return _values.count(key) != 0; }
    // Removes `key`; nothing when absent.
    void deleteValueForKey(const std::string& key);
    // Writes the store if an earlier write failed; true when the file is up to date.
    bool flush();

    // Re-reads the file of the current writable directory (after the directory changed; tests).
    void reload();
    // The file the store lives in.
    std::string getFilePath() const;

private:
    StoredSettings();
    void save();

    std::map<std::string, std::string> _values;
    bool _dirty = false;
};

}  // namespace engine
