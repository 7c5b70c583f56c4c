/*
 * Keeps the settings in a map in memory and mirrors that map to disk. Constructing the store loads
 * the file, and a change that alters the map rewrites the whole file through save. The shared
 * _dirty flag records that the last write failed, so the next set, delete or flush tries again.
 */
#include "engine/io/StoredSettings.h"

#include "engine/base/Log.h"
#include "engine/base/Value.h"
#include "engine/io/FileUtils.h"

namespace engine {

namespace {
constexpr const char* kFileName = "stored_settings.json";
}

StoredSettings* StoredSettings::getInstance() {
    static StoredSettings* instance = new StoredSettings();
    return instance;
}

StoredSettings::StoredSettings() {
    reload();
}

std::string StoredSettings::getFilePath() const {
    return FileUtils::getInstance()->getWritablePath() + kFileName;
}

void StoredSettings::reload() {
    _values.clear();
    _dirty = false;
    for (const auto& [key, value] : FileUtils::getInstance()->getValueMapFromFile(getFilePath())) {
        // Entries of other types are skipped, and since save writes just _values, the next save
        // leaves them out of the file.
        if (value.getType() == Value::Type::String) _values[key] = value.asString();
    }
}

std::string StoredSettings::getStringForKey(const std::string& key, const std::string& fallback) const {
    auto it = _values.find(key);
    return it == _values.end() ? fallback : it->second;
}

void StoredSettings::setStringForKey(const std::string& key, const std::string& value) {
    auto it = _values.find(key);
    // An unchanged value normally costs no write, but with a failed write outstanding even this
    // call goes on to save.
    if (it != _values.end() && it->second == value && !_dirty) return;
    _values[key] = value;
    save();
}

void StoredSettings::deleteValueForKey(const std::string& key) {
    if (_values.erase(key) == 0 && !_dirty) return;
    save();
}

bool StoredSettings::flush() {
    if (_dirty) save();
    return !_dirty;
}

void StoredSettings::save() {
    ValueMap map;
    for (const auto& [key, value] : _values) map.emplace(key, Value(value));
    _dirty = !FileUtils::getInstance()->writeValueMapToFile(map, getFilePath());
    if (_dirty) log("StoredSettings: could not write %s", getFilePath().c_str());
}

}  // namespace engine
