#pragma once

#include <string>

#include "game/core/Proxy.h"
#include "game/text/LanguageSetting.h"

class Settings;

// Keeps the device's settings record and its file "settings.bin" in the writable directory (Base64 of the
// XXTEA-protected settings JSON). Registering it moves values of earlier versions out of the engine's
// stored-settings service, then loads the file; removing it saves. Create with new (autoreleased).
// Main thread only.
class SettingsProxy : public Proxy, public LanguageSetting {
public:
    static const char* NAME() { return kProxyName; }
    // The settings file's name in the writable directory.
    static constexpr const char* kFileName = "settings.bin";

    SettingsProxy();
    ~SettingsProxy() override;

    // The record (borrowed; lives as long as the proxy).
    Settings* getSettings() const { return _settings; }
    // The record's language; setting it also saves.
    std::string getLanguageCode() const override;
    void storeLanguageCode(const std::string& code) override;
    // Replaces the settings file with the record, atomically. False, leaving the old file whole, when
    // the write fails, there is no shared key to protect it with, the file could not be read (it is never
    // written over) or the run keeps its settings in memory.
    bool save();
    // Applies the settings file if it exists; a missing file leaves the record as it is. A file that cannot
    // be read stops every later save; a damaged one (it does not decipher to a settings object) is first
    // renamed aside ("settings.bin.damaged-N"), so a new file never replaces the account id it may hold.
    void load();
    // For this run nothing is written and the account starts empty, in memory only (another server).
    void keepInMemory();
    // The settings file exists but could not be read: the account in it is unknown to this run.
    bool isFileUnreadable() const { return _unreadable; }
    // Where the damaged file was put aside (empty when none was).
    const std::string& keptAside() const { return _keptAside; }
    // Moves the account id, profile and mute flags that earlier versions kept in the stored-settings service
    // into the record and the file; the old keys are deleted once the file holds them.
    void moveFromDefaultUser();
    // Writable directory + kFileName.
    static std::string filePath();

    void onRegister() override;
    void onRemove() override;

private:
    // Renames the damaged settings file to the first free "settings.bin.damaged-N"; false when it cannot.
    bool putAside(const std::string& path);

    Settings* _settings;
    bool _unreadable = false;
    bool _inMemory = false;
    std::string _keptAside;
};
