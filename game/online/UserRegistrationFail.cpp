/*
 * Only logs the failure; no retry is started here.
 */
#include "game/online/UserRegistrationFail.h"

#include "engine/base/Log.h"

void UserRegistrationFail::execute(Notification*) {
    engine::log("UserRegistrationFail!");
}
