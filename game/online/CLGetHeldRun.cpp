/*
 * Turns a notification body into a held-run request, with the level in the world data and the
 * watched player's id in the user data.
 */
#include "game/online/CLGetHeldRun.h"

#include "engine/base/Values.h"
#include "game/core/Notification.h"
#include "protocol/CmdData.h"
#include "protocol/CommandId.h"
#include "protocol/UserData.h"
#include "protocol/UserWorldData.h"

void CLGetHeldRun::execute(Notification* notification) {
    auto* body = dynamic_cast<engine::Dictionary*>(notification ? notification->getBody() : nullptr);
    // Both keys are checked for presence and type, so a missing level is not taken for level 0.
    if (!body || !body->get<engine::Integer>("level") || !body->get<engine::String>("objectId")) return;
    const int level = body->intForKey("level");
    const std::string objectId = body->get<engine::String>("objectId")->getString();
    if (objectId.empty()) return;
    // Copies are captured, so the callback does not need the notification body.
    sendWhenConnected([level, objectId]() {
        CmdData* command = makeEnvelope(CommandId::HeldRun);
        UserWorldData* world = UserWorldData::create();
        world->setLevel(level);
        command->setWorldData(world);
        UserData* owner = UserData::create();
        owner->setObjectId(objectId);
        command->setUserData(owner);
        send(command);
    });
}
