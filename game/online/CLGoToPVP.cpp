/*
 * Asks for an opponent through a GoToPvp envelope whose world data holds the level and version 1.
 */
#include "game/online/CLGoToPVP.h"

#include "engine/base/Values.h"
#include "game/core/Notification.h"
#include "game/online/AppServiceWrapper.h"
#include "protocol/CmdData.h"
#include "protocol/CommandId.h"
#include "protocol/UserWorldData.h"

void CLGoToPVP::execute(Notification* notification) {
    auto* body = dynamic_cast<engine::Dictionary*>(notification->getBody());
    // Without a dictionary body the request still goes out, for level 0.
    const int level = body ? body->intForKey("level") : 0;
    sendWhenConnected([level]() {
        CmdData* command = makeEnvelope(CommandId::GoToPvp);
        UserWorldData* world = UserWorldData::create();
        world->setLevel(level);
        world->setVersion(1);
        command->setWorldData(world);
        send(command);
    });
}
