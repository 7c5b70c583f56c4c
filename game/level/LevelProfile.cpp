/*
 * Looks up the player's choices through the facade on each call, so nothing is cached here.
 */
#include "game/level/LevelProfile.h"

#include "game/core/Facade.h"
#include "game/online/Settings.h"
#include "game/online/SettingsProxy.h"
#include "game/online/UserDataProxy.h"

bool LevelProfile::isAutoRope() {
    auto* proxy = dynamic_cast<SettingsProxy*>(Facade::getInstance()->retrieveProxy(SettingsProxy::NAME()));
    // Falls back to true also when the proxy is registered but holds no settings yet.
    return proxy && proxy->getSettings() ? proxy->getSettings()->isAutoRope() : true;
}

int LevelProfile::currentSkin() {
    auto* proxy = dynamic_cast<UserDataProxy*>(Facade::getInstance()->retrieveProxy(UserDataProxy::NAME()));
    return proxy ? proxy->getCurrentSkin() : 0;
}
