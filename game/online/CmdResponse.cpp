/*
 * Acts on one received envelope in three stages: a "try again" error ends the handling, a carried
 * profile goes to the profile proxy, and then the command id picks the notification to send. The
 * profile is applied before the dispatch, so whoever hears one of those notifications reads the
 * new data. An id without a case of its own still has its profile applied.
 */
#include "game/online/CmdResponse.h"

#include "engine/base/Values.h"
#include "game/core/Facade.h"
#include "game/core/Notification.h"
#include "game/online/OnlineNotes.h"
#include "game/online/OpponentHolder.h"
#include "game/online/UserDataProxy.h"
#include "protocol/CmdData.h"
#include "protocol/ErrorCodes.h"
#include "protocol/CommandId.h"
#include "protocol/LevelManifest.h"
#include "protocol/UserData.h"
#include "protocol/UserWorldData.h"

void CmdResponse::execute(Notification* notification) {
    auto* text = dynamic_cast<engine::String*>(notification->getBody());
    // A body that is not a string, or text that is not a JSON object, leaves this envelope at its
    // defaults: id 0 and no records.
    CmdData* command = CmdData::create();
    if (text) command->fromJsonString(text->getString());
    auto* profile = dynamic_cast<UserDataProxy*>(facade->retrieveProxy(UserDataProxy::NAME()));
    const int id = command->getCommand_id();
    // The server could not store what an envelope asked for: nothing changed there, the player may retry.
    if (const ErrorCodes* error = command->getErrorCode(); error && error->getErrorId() == ErrorCodes::kTryAgain) {
        facade->sendNotification(OnlineNotes::kServerTryAgain, engine::Integer::create(id));
        return;
    }
    // The error check has to come first, or a profile in a refused envelope would be applied here.
    // An error with a different id does not stop the handling. A rename answer hands over just the
    // name; other answers pass the whole profile on, turned back into text because updateUserData
    // is given JSON text.
    if (profile && command->getUserData()) {
        if (id == wireId(CommandId::UpdateUserName)) {
            profile->setName(command->getUserData()->getName());
        } else {
            profile->updateUserData(command->getUserData()->toJsonText());
        }
    }
    switch (id) {
        case wireId(CommandId::UserConnected):
            facade->sendNotification(OnlineNotes::kUserConnect);
            break;
        case wireId(CommandId::TopData):
            // The body is the envelope's own array, which may be empty but is not null.
            facade->sendNotification(OnlineNotes::kSetRatingData, command->getTopRatingData());
            break;
        case wireId(CommandId::MatchFound):
            // An opponent on a level the game does not have is no opponent: the search goes on as when none
            // is found, and the player can still cancel it.
            if (UserWorldData* world = command->getWorldData();
                world && LevelManifest::shipped().level(world->getLevel())) {
                // The opponent is stored before kOpenMatch goes out, since the body of that
                // notification carries only the level.
                if (auto* holder =
                        dynamic_cast<OpponentHolder*>(facade->retrieveProxy(OpponentHolder::kProxyName))) {
                    holder->setEnemyWorldData(world);
                }
                engine::Dictionary* body = engine::Dictionary::create();
                body->setObject(engine::Integer::create(world->getLevel()), "level");
                facade->sendNotification(OnlineNotes::kOpenMatch, body);
            }
            break;
        case wireId(CommandId::HeldRunFound): {
            // A run from the leaderboard to watch; or word that the player holds none there.
            UserWorldData* world = command->getWorldData();
            auto* holder = dynamic_cast<OpponentHolder*>(facade->retrieveProxy(OpponentHolder::kProxyName));
            // A missing record, a missing holder and a run the holder turns down all end in
            // kNoHeldRun, so each such answer leads to exactly one of the two notifications.
            if (world && holder && holder->setWatchedRun(world)) {
                engine::Dictionary* body = engine::Dictionary::create();
                body->setObject(engine::Integer::create(world->getLevel()), "level");
                facade->sendNotification(OnlineNotes::kRunReplayScene, body);
            } else {
                facade->sendNotification(OnlineNotes::kNoHeldRun);
            }
            break;
        }
        case wireId(CommandId::NameExists):
            facade->sendNotification(notificationName(CommandId::NameExists));
            facade->sendNotification(OnlineNotes::kUpdatedUserData);
            break;
        default:
            break;
    }
}
