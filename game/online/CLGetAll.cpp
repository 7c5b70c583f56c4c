/*
 * Asks for everything with a GetAll envelope, adding no fields.
 */
#include "game/online/CLGetAll.h"

#include "game/online/AppServiceWrapper.h"
#include "protocol/CommandId.h"

void CLGetAll::execute(Notification*) {
    sendWhenConnected([]() { send(makeEnvelope(CommandId::GetAll)); });
}
