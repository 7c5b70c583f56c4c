#include "game/online/UserLoginFail.h"

#include "game/core/Facade.h"

void UserLoginFail::execute(Notification*) {
    facade->sendNotification("registration_user");
}
