/*
 * Sends a finished run: its figures are copied from the notification at once, while the envelope
 * and the player's rating are put together when the callback runs.
 */
#include "game/online/CLSendWorldData.h"

#include "engine/base/Values.h"
#include "game/core/Facade.h"
#include "game/core/Notification.h"
#include "game/online/AppServiceWrapper.h"
#include "game/online/UserDataProxy.h"
#include "protocol/CmdData.h"
#include "protocol/CommandId.h"
#include "protocol/UserData.h"
#include "protocol/UserWorldData.h"

void CLSendWorldData::execute(Notification* notification) {
    auto* body = dynamic_cast<engine::Dictionary*>(notification->getBody());
    if (!body) return;
    const std::string run = body->stringForKey("worldDataJson");
    // Leaves before sendWhenConnected, so an empty run causes no request.
    if (run == "{}") return;
    const int level = body->intForKey("level");
    const int score = body->intForKey("score");
    const int time = body->intForKey("time");
    // Captures the four values by copy instead of the body, which the callback could outlive.
    sendWhenConnected([level, score, time, run]() {
        CmdData* command = makeEnvelope(CommandId::SendWorldData);
        UserWorldData* world = UserWorldData::create();
        world->setLevel(level);
        world->setScore(score);
        world->setTime(time);
        // The rating when the run leaves, not when the match ended.
        auto* profile =
            dynamic_cast<UserDataProxy*>(Facade::getInstance()->retrieveProxy(UserDataProxy::NAME()));
        // Without a profile proxy the run is still sent, with a rating of 0.
        world->setRating(profile ? profile->getUserData()->getRating() : 0);
        world->setVersion(1);
        world->setWorldDataJson(run);
        command->setWorldData(world);
        send(command);
    });
}
