#pragma once

#include <string>

#include "game/core/Proxy.h"

class Settings;

// Keeps the device's settings record and its file "settings.bin" in the writable directory (Base64 of the
// XXTEA-protected settings JSON). Registering it moves values of earlier versions out of the engine's
// stored-settings service, then loads the file; removing it saves. Create with new (autoreleased).
// Main thread only.
class SettingsProxy : public Proxy {
public:
    static const char* NAME() { return "SettingsProxy"; }
    // The settings file's name in the writable directory.
    static constexpr const char* kFileName = "settings.bin";

    SettingsProxy();
    ~SettingsProxy() override;

    // The record (borrowed; lives as long as the proxy).
    Settings* getSettings() const { return _settings; }
    // Replaces the settings file with the record, atomically. False, leaving the old file whole, when
    // the write fails or there is no shared key to protect it with.
    bool save();
    // Applies the settings file if it exists; a missing file leaves the record as it is.
    void load();
    // Moves the account id, profile and mute flags that earlier versions kept in the stored-settings service
    // into the record and the file; the old keys are deleted once the file holds them.
    void moveFromDefaultUser();
    // Writable directory + kFileName.
    static std::string filePath();

    void onRegister() override;
    void onRemove() override;

private:
    Settings* _settings;
};
