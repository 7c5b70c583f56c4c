/*
 * Turns a successful login into an open channel, passing the token from the notification to the
 * profile proxy.
 */
#include "game/online/UserLoginOK.h"

#include "engine/base/Values.h"
#include "game/core/Facade.h"
#include "game/core/Notification.h"
#include "game/online/AppServiceWrapper.h"
#include "game/online/UserDataProxy.h"
#include "game/online/UserLoginFail.h"

void UserLoginOK::execute(Notification* notification) {
    auto* token = dynamic_cast<engine::String*>(notification->getBody());
    // Without a token string nothing changes, and the retry count stays too.
    if (!token) return;
    UserLoginFail::resetRetries();
    if (auto* profile = dynamic_cast<UserDataProxy*>(facade->retrieveProxy(UserDataProxy::NAME()))) {
        // The token is stored before the channel is opened.
        profile->updateUserToken(token->getString());
    }
    AppServiceWrapper::getInstance()->WSConnect();
}
