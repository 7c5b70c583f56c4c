#include "game/online/UserLogin.h"

#include "game/core/Facade.h"
#include "game/online/AppServiceWrapper.h"
#include "game/online/Settings.h"
#include "game/online/SettingsProxy.h"

void UserLogin::execute(Notification*) {
    AppServiceWrapper* connection = AppServiceWrapper::getInstance();
    if (connection->isLoggedIn()) return;
    auto* settings = dynamic_cast<SettingsProxy*>(facade->retrieveProxy(SettingsProxy::NAME()));
    const std::string uid = settings ? settings->getSettings()->getUserUid() : std::string();
    if (uid.empty()) {
        facade->sendNotification("registration_user");
    } else {
        connection->loginUser(uid);
    }
}
