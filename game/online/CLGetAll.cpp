/*
 * Sends a bare envelope with id 1000 that carries no records.
 */
#include "game/online/CLGetAll.h"

#include "game/online/AppServiceWrapper.h"

void CLGetAll::execute(Notification*) {
    sendWhenConnected([]() { AppServiceWrapper::getInstance()->updateUserData(makeEnvelope(1000)); });
}
