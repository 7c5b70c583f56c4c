#include "game/online/UserLogin.h"

#include "engine/base/Log.h"
#include "game/core/Facade.h"
#include "game/online/AppServiceWrapper.h"
#include "game/online/OnlineNotes.h"
#include "game/online/Settings.h"
#include "game/online/SettingsProxy.h"

void UserLogin::execute(Notification*) {
    AppServiceWrapper* connection = AppServiceWrapper::getInstance();
    // One login at a time: a second one would give the server a new token while the first is still in use.
    if (connection->isLoggedIn() || connection->isOnLogin()) return;
    auto* settings = dynamic_cast<SettingsProxy*>(facade->retrieveProxy(SettingsProxy::NAME()));
    // The account in a settings file this run cannot read is unknown: neither log in nor make another.
    if (settings && settings->isFileUnreadable()) {
        engine::log("Playing offline: the settings file cannot be read");
        facade->sendNotification(OnlineNotes::kConnectionInterrupted);
        return;
    }
    const std::string uid = settings ? settings->getSettings()->getUserUid() : std::string();
    if (uid.empty()) {
        facade->sendNotification(OnlineNotes::kRegistrationUser);
    } else {
        connection->loginUser(uid);
    }
}
