/*
 * Gives the request commands their common way to the server: make an envelope, wait for the
 * channel if needed, then send. The account id and token are filled in only at sending, so a
 * request that waited for a login carries the values that hold after it.
 */
#include "game/online/ServerCommand.h"

#include "engine/action/CallFunc.h"
#include "engine/base/Values.h"
#include "game/core/Facade.h"
#include "game/online/AppServiceWrapper.h"
#include "game/online/OnlineNotes.h"
#include "game/online/Settings.h"
#include "game/online/SettingsProxy.h"
#include "game/online/UserDataProxy.h"
#include "game/util/Utils.h"
#include "protocol/CmdData.h"
#include "protocol/CommandId.h"

CmdData* ServerCommand::makeEnvelope(CommandId id) {
    CmdData* command = CmdData::create();
    command->setCommand_id(wireId(id));
    command->setCmdHash(Utils::getRandStr(8));
    return command;
}

void ServerCommand::sendWhenConnected(std::function<void()> send) {
    AppServiceWrapper* connection = AppServiceWrapper::getInstance();
    engine::CallFunc* action = engine::CallFunc::create(std::move(send));
    if (connection->isLoggedIn()) {
        // Progress 1 is the end of the action, so the function runs inside this call.
        action->update(1.0f);
        return;
    }
    // The action is stored before the login is asked for, so it is in place however soon that
    // login finishes.
    connection->setOnLogin(action);
    if (!connection->isOnLogin()) Facade::getInstance()->sendNotification(OnlineNotes::kLoginUser);
}

void ServerCommand::send(CmdData* command) {
    if (!command) return;
    Facade* facade = Facade::getInstance();
    if (auto* settings = dynamic_cast<SettingsProxy*>(facade->retrieveProxy(SettingsProxy::NAME())))
        command->setUid(settings->getSettings()->getUserUid());
    if (auto* profile = dynamic_cast<UserDataProxy*>(facade->retrieveProxy(UserDataProxy::NAME())))
        command->setToken(profile->getUserToken()->getString());
    AppServiceWrapper::getInstance()->updateUserData(command);
}
