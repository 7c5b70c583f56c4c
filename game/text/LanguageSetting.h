#pragma once

#include <string>

// Where the player's choice of language is kept: the settings proxy of online/ is it, registered under
// `kProxyName`, so the text tables need nothing of the settings file. Main thread only.
class LanguageSetting {
public:
    static constexpr const char* kProxyName = "SettingsProxy";

    virtual ~LanguageSetting() = default;
    // The stored language code ("" when none is stored).
    virtual std::string getLanguageCode() const = 0;
    // Stores `code` and writes it down.
    virtual void storeLanguageCode(const std::string& code) = 0;
};
