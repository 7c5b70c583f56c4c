/*
 * Holds the player's profile in memory, applies changes to it and settles it against the copies
 * the server sends. A typical change alters the profile, marks it changed, writes its JSON text
 * through SettingsProxy and notifies the rest of the game. The mark matters later: updateUserData
 * reads it to decide whether the server's copy is taken or the local one is sent. Registration
 * creates the profile that the other methods work on, and removal drops it.
 */
#include "game/online/UserDataProxy.h"

#include <algorithm>
#include <cstdlib>

#include "engine/base/Values.h"
#include "engine/scene/SpriteFrameCache.h"
#include "game/core/Facade.h"
#include "game/online/AppServiceWrapper.h"
#include "game/online/OnlineNotes.h"
#include "game/online/Settings.h"
#include "game/online/SettingsProxy.h"
#include "protocol/LevelManifest.h"
#include "protocol/UserData.h"

namespace {

// Only skins with these numbers unlock by rating.
constexpr int kMaxRatingSkinKey = 99;

SettingsProxy* settingsProxy() {
    return dynamic_cast<SettingsProxy*>(Facade::getInstance()->retrieveProxy(SettingsProxy::NAME()));
}

// The profiles' values the reconciliation compares: rings, skins and their flags, rating, gold, doubling.
bool sameValues(const UserData& a, const UserData& b) {
    const engine::Array* ringsA = a.getRings();
    const engine::Array* ringsB = b.getRings();
    // The counts are compared first, so the loop by index stays inside both lists.
    if (ringsA->count() != ringsB->count()) return false;
    for (size_t level = 0; level < ringsA->count(); ++level) {
        if (a.getRings(static_cast<int>(level)) != b.getRings(static_cast<int>(level))) return false;
    }
    const engine::Dictionary* skinsA = a.getSkins();
    const engine::Dictionary* skinsB = b.getSkins();
    if (skinsA->count() != skinsB->count()) return false;
    // With equal counts, finding every key of the first in the second proves both hold the same
    // skins, so the second needs no pass of its own.
    for (const std::string& key : skinsA->allKeys()) {
        if (!skinsB->objectForKey(key)) return false;
        if (skinsA->boolForKey(key) != skinsB->boolForKey(key)) return false;
    }
    // Name and ids are left out: profiles that differ only there count as equal.
    return a.getRating() == b.getRating() && a.getMoney() == b.getMoney() &&
           a.getDoubleValue() == b.getDoubleValue() && a.getSkin() == b.getSkin();
}

}  // namespace

const std::vector<int>& UserDataProxy::ratingTable() {
    return LevelManifest::shipped().ratingTable();
}

const std::vector<int>& UserDataProxy::ringRow(int level) {
    const std::vector<LevelEntry>& levels = LevelManifest::shipped().levels();
    // The level is clamped, not rejected: with 13 levels, 20 reads row 12 and -1 reads row 0.
    return levels[static_cast<size_t>(std::clamp(level, 0, static_cast<int>(levels.size()) - 1))].rings;
}

std::vector<std::string> UserDataProxy::skinsOfLoadedAtlases() {
    return UserData::skinKeysFromFrames(engine::SpriteFrameCache::getInstance()->getSpriteFrameNames());
}

UserDataProxy::UserDataProxy() : Proxy(NAME()) {
    // The source is a static function, so it needs no live proxy, and setting it here puts it in
    // place before onRegister creates the first profile.
    UserData::setSkinSource(&UserDataProxy::skinsOfLoadedAtlases);
}

UserDataProxy::~UserDataProxy() {
    if (_userToken) _userToken->release();
    if (_userData) _userData->release();
}

void UserDataProxy::onRegister() {
    engine::assignRetained(_userToken, engine::String::create(""));
    engine::assignRetained(_userData, UserData::create());
    if (SettingsProxy* settings = settingsProxy()) {
        const std::string& stored = settings->getSettings()->getUserData();
        // With no stored text the new profile keeps its starting values.
        if (!stored.empty()) _userData->fromJsonString(stored);
    }
    // Catches up on skins whose rating the loaded profile has already reached; it reads the
    // profile, so it must follow the loading.
    updateRatingSkins();
    GameServices* services = GameServices::getInstance();
    services->init();
    // The listener is set before signIn, so a status reported during that call already reaches
    // onConnectionStatus.
    services->setListener(this);
    signIn();
}

void UserDataProxy::onRemove() {
    GameServices* services = GameServices::getInstance();
    // Clears the listener only while it is still this proxy, so one set by someone else stays.
    if (services->getListener() == this) services->setListener(nullptr);
    if (_userToken) _userToken->release();
    if (_userData) _userData->release();
    // The destructor releases whatever is not null; clearing both pointers keeps it from releasing
    // them a second time.
    _userToken = nullptr;
    _userData = nullptr;
}

void UserDataProxy::updateUserToken(const std::string& token) {
    engine::assignRetained(_userToken, engine::String::create(token));
}

void UserDataProxy::save() {
    // Without a SettingsProxy nothing is stored, but the notification below still goes out.
    // Sending to the server is separate, in sendUpdate.
    if (SettingsProxy* settings = settingsProxy()) {
        settings->getSettings()->setUserData(_userData->toJsonText());
        settings->save();
    }
    Facade::getInstance()->sendNotification(OnlineNotes::kUpdatedUserData);
}

void UserDataProxy::sendUpdate() {
    Facade::getInstance()->sendNotification("1280", _userData);
}

void UserDataProxy::markChanged() {
    // updateUserData reads this flag: while it is set, a server copy with the same update stamp
    // but other values does not replace the profile.
    _userData->setNeedUpdate(true);
}

void UserDataProxy::addMoney(int amount) {
    _userData->setMoney(_userData->getMoney() + amount);
    markChanged();
    save();
}

bool UserDataProxy::hasMoney(int amount) const {
    return amount <= _userData->getMoney();
}

bool UserDataProxy::isLevelOpen(int level) const {
    const LevelManifest& manifest = LevelManifest::shipped();
    // The level is looked up first, so the opening rating is asked only for a level that exists.
    return manifest.level(level) && _userData && _userData->getRating() >= manifest.openingRating(level);
}

void UserDataProxy::addRings(int level, int count) {
    _userData->setRings(level, _userData->getRings(level) + count);
    markChanged();
    save();
}

int UserDataProxy::getRings(int level) const {
    return _userData->getRings(level);
}

bool UserDataProxy::isRingsEnough(int level, int reserve) const {
    // The last entry of the row is the full number. If that is 25, then 30 rings with a reserve of
    // 5 are just enough, and with a reserve of 6 they are not.
    return getRings(level) - reserve >= ringRow(level).back();
}

bool UserDataProxy::getDoubleValue() const {
    return _userData->getDoubleValue();
}

engine::Dictionary* UserDataProxy::getAllSkins() const {
    return _userData->getSkins();
}

void UserDataProxy::setSkinUnlock(int skin, bool unlocked) {
    _userData->setSkinUnlock(skin, unlocked);
    markChanged();
    save();
}

bool UserDataProxy::isSkinUnlock(int skin) const {
    return _userData->getSkinUnlock(skin);
}

bool UserDataProxy::setCurrentSkin(int skin) {
    if (!_userData->getSkinUnlock(skin)) return false;
    // A choice the server has not seen must survive the next reconciliation.
    if (_userData->getSkin() != skin) markChanged();
    // Written only after the comparison above, which needs the previous skin.
    _userData->setSkin(skin);
    save();
    return true;
}

int UserDataProxy::getCurrentSkin() const {
    return _userData->getSkin();
}

void UserDataProxy::addRating(int delta) {
    // Added in 64 bits so the sum cannot overflow before it is clamped: 10 with a delta of -25
    // gives -15 and is stored as 0, and a sum above INT32_MAX is stored as INT32_MAX.
    const long long rating = static_cast<long long>(_userData->getRating()) + delta;
    _userData->setRating(static_cast<int>(std::clamp<long long>(rating, 0, INT32_MAX)));
    markChanged();
    save();
    // Must follow setRating, because the pass compares the stored rating with the table.
    updateRatingSkins();
}

void UserDataProxy::updateRatingSkins() {
    const std::vector<int>& table = ratingTable();
    bool unlocked = false;
    for (const std::string& key : _userData->getSkins()->allKeys()) {
        char* end = nullptr;
        const long number = std::strtol(key.c_str(), &end, 10);
        // Skips keys that do not start with a number and numbers outside 0 to 99. Negative ones
        // must go before the cast to size_t below, which would turn them into huge indexes.
        if (end == key.c_str() || number < 0 || number > kMaxRatingSkinKey) continue;
        if (static_cast<size_t>(number) >= table.size()) continue;
        const int skin = static_cast<int>(number);
        // Skins already unlocked are passed over, so a run that finds nothing new neither saves
        // nor marks the profile. Nothing is locked again when the rating falls.
        if (_userData->getRating() >= table[static_cast<size_t>(skin)] && !_userData->getSkinUnlock(skin)) {
            setSkinUnlock(skin, true);
            unlocked = true;
        }
    }
    if (unlocked) {
        markChanged();
        save();
    }
}

void UserDataProxy::setName(const std::string& name) {
    // Unlike the changes of gold or rings, this does not mark the profile changed, as the server
    // already has the name.
    _userData->setName(name);
    save();
}

void UserDataProxy::updateName(const std::string& name) {
    // A temporary profile carries the request, with the object id to say whose name it is; the
    // local profile is not touched.
    UserData* wanted = UserData::create();
    wanted->setObjectId(_userData->getObjectId());
    wanted->setName(name);
    Facade::getInstance()->sendNotification("1281", wanted);
}

void UserDataProxy::replaceProfile(const std::string& text) {
    // Parses into a new object, so no value of the old profile is left under the new text.
    // Pointers taken earlier from getUserData() do not follow the switch.
    UserData* fresh = UserData::create();
    fresh->fromJsonString(text);
    engine::assignRetained(_userData, fresh);
}

void UserDataProxy::updateUserData(const std::string& text) {
    UserData* server = UserData::create();
    server->fromJsonString(text);
    UserData& local = *_userData;
    Facade* facade = Facade::getInstance();

    // The profile was never accepted by the server: merge what the server holds into it.
    if (local.getObjectId().empty() && local.getUpdated().empty()) {
        // Taking over the id keeps a later answer out of this branch, which would add the sums
        // again. Gold, rating and rings are added: 100 local and 40 from the server make 140.
        local.setObjectId(server->getObjectId());
        local.setMoney(local.getMoney() + server->getMoney());
        local.setRating(local.getRating() + server->getRating());
        local.setName(server->getName());
        markChanged();
        // Doubling and skin flags are only ever switched on here, so what either side had unlocked
        // stays unlocked.
        if (server->getDoubleValue()) local.setDoubleValue(true);
        const size_t levels = std::min(local.getRings()->count(), server->getRings()->count());
        for (size_t level = 0; level < levels; ++level) {
            const int index = static_cast<int>(level);
            local.setRings(index, local.getRings(index) + server->getRings(index));
        }
        for (const std::string& key : local.getSkins()->allKeys()) {
            if (server->getSkins()->objectForKey(key) && server->getSkins()->boolForKey(key)) {
                local.getSkins()->setObject(engine::Bool::create(true), key);
            }
        }
        local.setNeedUpdate(false);
        save();
        sendUpdate();
        // The summed rating may reach entries that neither side reached alone. A skin unlocked
        // here marks the profile changed again.
        updateRatingSkins();
        facade->sendNotification(OnlineNotes::kUpdatedUserData);
        return;
    }

    // Another account's profile: adopt that account and log in again as it.
    if (!local.getObjectId().empty() && local.getObjectId() != server->getObjectId()) {
        if (!server->getUser_id().empty()) {
            if (SettingsProxy* settings = settingsProxy()) {
                // UserLogin reads the user id from the settings, so it must be stored before the
                // login notification below.
                settings->getSettings()->setUserUid(server->getUser_id());
                settings->save();
            }
            replaceProfile(text);
            _userData->setNeedUpdate(false);
            save();
        }
        // UserLogin returns at once while the connection is logged in, so the channel is closed
        // first.
        AppServiceWrapper::getInstance()->WSClose();
        facade->sendNotification(OnlineNotes::kLoginUser);
        return;
    }

    // Differing stamps are decided first, and the server's copy then wins whether or not the local
    // one is marked. With equal stamps, the mark and the values decide.
    if (local.getUpdated() != server->getUpdated()) {
        replaceProfile(text);
        // Goes through the member because `local` still refers to the profile that was just
        // replaced.
        _userData->setNeedUpdate(false);
    } else if (local.getNeedUpdate()) {
        if (!sameValues(local, *server)) {
            // The server has not seen our changes yet: send them instead.
            sendUpdate();
            return;
        }
        replaceProfile(text);
        _userData->setNeedUpdate(false);
    } else {
        replaceProfile(text);
    }
    save();
    updateRatingSkins();
    facade->sendNotification(OnlineNotes::kUpdatedUserData);
}

void UserDataProxy::signIn() {
    GameServices* services = GameServices::getInstance();
    if (!services->isSignedIn()) services->signIn();
}

bool UserDataProxy::isSignedIn() const {
    return GameServices::getInstance()->isSignedIn();
}

void UserDataProxy::onConnectionStatus(int status) {
    // The profile is null once the proxy has been removed.
    if (status != kConnected || !_userData) return;
    const std::string playerId = GameServices::getInstance()->getPlayerId();
    // An empty object id means no server profile is attached yet, so the player id is recorded and
    // sent only after that, and only when it differs.
    if (!_userData->getObjectId().empty() && !playerId.empty() && playerId != _userData->getPlayerId()) {
        _userData->setPlayerId(playerId);
        sendUpdate();
    }
}
