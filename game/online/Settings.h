#pragma once

#include <string>

#include "engine/base/Ref.h"

namespace engine {
class String;
}

// The device's stored account id, profile text and player options, as kept in "settings.bin".
// Main thread only.
class Settings : public engine::Ref {
public:
    // A new record with the defaults (auto rope on, everything else off or empty), autoreleased.
    static Settings* create();

    const std::string& getUserUid() const { return _userUid; }
    void setUserUid(const std::string& uid) { _userUid = uid; }
    // The player profile as JSON text.
    const std::string& getUserData() const { return _userData; }
    void setUserData(const std::string& text) { _userData = text; }
    const std::string& getCfgHash() const { return _cfgHash; }
    void setCfgHash(const std::string& hash) { _cfgHash = hash; }
    bool isMuteMusic() const { return _muteMusic; }
    void setMuteMusic(bool mute) { _muteMusic = mute; }
    bool isMuteSound() const { return _muteSound; }
    void setMuteSound(bool mute) { _muteSound = mute; }
    const std::string& getLanguage() const { return _language; }
    void setLanguage(const std::string& language) { _language = language; }
    bool isTutorialSeen() const { return _tutorialSeen; }
    void setTutorialSeen(bool seen) { _tutorialSeen = seen; }
    bool isAutoRope() const { return _autoRope; }
    void setAutoRope(bool autoRope) { _autoRope = autoRope; }

    // The compact JSON object with the eight members in their fixed order.
    std::string toJsonString() const;
    // Applies every member that is present and not null; a missing "isAutoRope" (or text that does not
    // parse at all) turns auto rope off. Returns whether `text` was a JSON object.
    bool fromJsonString(const std::string& text);

private:
    Settings() = default;

    std::string _userUid;
    std::string _userData;
    std::string _cfgHash;
    bool _muteMusic = false;
    bool _muteSound = false;
    std::string _language;
    bool _tutorialSeen = false;
    bool _autoRope = true;
};
