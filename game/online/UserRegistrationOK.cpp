#include "game/online/UserRegistrationOK.h"

#include "engine/base/Values.h"
#include "game/core/Facade.h"
#include "game/core/Notification.h"
#include "game/online/AppServiceWrapper.h"
#include "game/online/Settings.h"
#include "game/online/SettingsProxy.h"
#include "game/online/UserLoginFail.h"
#include "game/online/UserDataProxy.h"
#include "protocol/UserData.h"

void UserRegistrationOK::execute(Notification* notification) {
    auto* body = dynamic_cast<engine::Dictionary*>(notification->getBody());
    if (!body) return;
    auto* uid = body->get<engine::String>("uid");
    auto* token = body->get<engine::String>("token");
    if (!uid || !token) return;
    if (auto* settings = dynamic_cast<SettingsProxy*>(facade->retrieveProxy(SettingsProxy::NAME()))) {
        settings->getSettings()->setUserUid(uid->getString());
        settings->save();
    }
    if (auto* profile = dynamic_cast<UserDataProxy*>(facade->retrieveProxy(UserDataProxy::NAME()))) {
        profile->updateUserToken(token->getString());
        // The new account has never accepted the local profile: without this, the new account's profile
        // would look like another account's and the connection would log in again and again. Now the first
        // synchronisation merges the local profile into the new account.
        profile->getUserData()->setObjectId("");
        profile->getUserData()->setUpdated("");
    }
    // The registration's token is a live login already: the channel opens without a login request.
    UserLoginFail::resetRetries();
    AppServiceWrapper::getInstance()->WSConnect();
}
