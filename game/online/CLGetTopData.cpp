/*
 * Requests the leaderboard of one level, or the overall board when the body holds no integer.
 */
#include "game/online/CLGetTopData.h"

#include "engine/base/Values.h"
#include "game/core/Notification.h"
#include "game/online/AppServiceWrapper.h"
#include "protocol/CmdData.h"
#include "protocol/CommandId.h"
#include "protocol/UserWorldData.h"

void CLGetTopData::execute(Notification* notification) {
    auto* body = dynamic_cast<engine::Integer*>(notification->getBody());
    const int level = body ? body->getValue() : -1;
    // The level is captured by value, so the callback does not depend on the notification.
    sendWhenConnected([level]() {
        CmdData* command = makeEnvelope(CommandId::TopData);
        UserWorldData* world = UserWorldData::create();
        world->setLevel(level);
        command->setWorldData(world);
        send(command);
    });
}
