/*
 * Binds one command object to each notification name the online part reacts to, after which
 * sending that notification through the facade runs the command. Commands reach each other only
 * through these names: a request that finds the channel closed sends kLoginUser and relies on the
 * login command bound here. So this has to run before the first such notification is sent.
 */
#include "game/online/OnlineCommands.h"

#include "game/core/Facade.h"
#include "game/online/CLGetAll.h"
#include "game/online/CLGetHeldRun.h"
#include "game/online/CLGetTopData.h"
#include "game/online/CLGoToPVP.h"
#include "game/online/CLSendWorldData.h"
#include "game/online/CLUpdateUserData.h"
#include "game/online/CLUpdateUserName.h"
#include "game/online/CmdResponse.h"
#include "game/online/OnlineNotes.h"
#include "game/online/UserLogin.h"
#include "game/online/UserLoginFail.h"
#include "game/online/UserLoginOK.h"
#include "game/online/UserRegistration.h"
#include "game/online/UserRegistrationFail.h"
#include "game/online/UserRegistrationOK.h"
#include "protocol/CommandId.h"

void registerOnlineCommands() {
    Facade* facade = Facade::getInstance();
    facade->registerCommand(new UserLogin(), OnlineNotes::kLoginUser);
    facade->registerCommand(new UserLoginOK(), OnlineNotes::kLoginOk);
    facade->registerCommand(new UserLoginFail(), OnlineNotes::kLoginFail);
    facade->registerCommand(new UserRegistration(), OnlineNotes::kRegistrationUser);
    facade->registerCommand(new UserRegistrationOK(), OnlineNotes::kRegistrationUserOk);
    facade->registerCommand(new UserRegistrationFail(), OnlineNotes::kRegistrationUserFail);
    // One command takes all received envelopes, because it branches on the command id itself.
    facade->registerCommand(new CmdResponse(), OnlineNotes::kCmdResponse);
    // The requests take their names from their command ids, so the same CommandId value names both
    // the notification and the envelope: UpdateUserName is "1281" as a notification.
    facade->registerCommand(new CLGetAll(), notificationName(CommandId::GetAll));
    facade->registerCommand(new CLGoToPVP(), notificationName(CommandId::GoToPvp));
    facade->registerCommand(new CLSendWorldData(), notificationName(CommandId::SendWorldData));
    facade->registerCommand(new CLGetTopData(), notificationName(CommandId::TopData));
    facade->registerCommand(new CLGetHeldRun(), notificationName(CommandId::HeldRun));
    facade->registerCommand(new CLUpdateUserData(), notificationName(CommandId::UpdateUserData));
    facade->registerCommand(new CLUpdateUserName(), notificationName(CommandId::UpdateUserName));
}
