#pragma once

#include <string>
#include <vector>

#include "game/core/Proxy.h"
#include "game/online/GameServices.h"

namespace engine {
class Dictionary;
class String;
}  // namespace engine
class UserData;

// Owns the player's profile and login token. Every change of gold, rating, rings, skins or name goes through
// it: it applies the change, marks the profile as needing an update, stores it in the settings file and
// sends "updated_user_data". It sends the profile to the server ("1280") and reconciles what the server
// sends back with local changes. It also signs in to the game service and records the player id there.
// Create with new (autoreleased); register after SettingsProxy. Main thread only.
class UserDataProxy : public Proxy, public GameServicesListener {
public:
    static const char* NAME() { return "UserDataProxy"; }

    // The rating table: entry n is the rating at which level n opens and skin n unlocks (13 entries).
    static const std::vector<int>& ratingTable();
    // The ring row of a level: entry k lights star k of its constellation, the last is the level's full
    // number of rings. Levels beyond the table share the last row.
    static const std::vector<int>& ringRow(int level);

    // The skins a new profile of the game gets: one per skin picture of the loaded atlases. The proxy makes
    // this the profiles' skin source when it is made.
    static std::vector<std::string> skinsOfLoadedAtlases();

    UserDataProxy();
    ~UserDataProxy() override;

    void onRegister() override;
    void onRemove() override;

    // The login token (borrowed; empty until login).
    engine::String* getUserToken() const { return _userToken; }
    void updateUserToken(const std::string& token);
    // The profile (borrowed).
    UserData* getUserData() const { return _userData; }

    // Stores the profile's JSON text in the settings file and sends "updated_user_data".
    void save();
    // Sends the profile to the server ("1280" with the profile as body).
    void sendUpdate();

    void addMoney(int amount);
    bool hasMoney(int amount) const;
    // True when the level exists and the rating has reached the rating at which it opens: only then may a
    // match be played on it.
    bool isLevelOpen(int level) const;
    void addRings(int level, int count);
    int getRings(int level) const;
    // True when the level's rings minus `reserve` reach the level's full number of rings.
    bool isRingsEnough(int level, int reserve) const;
    bool getDoubleValue() const;
    // Skin number (decimal) -> engine boolean "unlocked" (borrowed).
    engine::Dictionary* getAllSkins() const;
    // Sets a skin's flag (only a skin the profile has); saves.
    void setSkinUnlock(int skin, bool unlocked);
    bool isSkinUnlock(int skin) const;
    // Makes an unlocked skin the current one and saves; false (nothing changed) for a locked skin.
    bool setCurrentSkin(int skin);
    int getCurrentSkin() const;
    // rating = max(0, rating + delta); saves; then unlocks the skins the rating reached.
    void addRating(int delta);
    // Unlocks every skin 0..12 whose rating-table entry the rating has reached.
    void updateRatingSkins();
    // Sets the name locally (the server confirmed it); saves.
    void setName(const std::string& name);
    // Asks the server to rename the player ("1281"); the name changes when the server confirms.
    void updateName(const std::string& name);
    // Reconciles the profile with one received from the server (its JSON text).
    void updateUserData(const std::string& text);

    // Signs in to the game service unless signed in already.
    void signIn();
    bool isSignedIn() const;
    void onConnectionStatus(int status) override;

private:
    // Marks the profile changed and not yet accepted by the server.
    void markChanged();
    void replaceProfile(const std::string& text);

    engine::String* _userToken = nullptr;
    UserData* _userData = nullptr;
};
