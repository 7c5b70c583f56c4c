#include "game/online/OnlineCommands.h"

#include "game/core/Facade.h"
#include "game/online/CLGetAll.h"
#include "game/online/CLGetTopData.h"
#include "game/online/CLGoToPVP.h"
#include "game/online/CLSendWorldData.h"
#include "game/online/CLUpdateUserData.h"
#include "game/online/CLUpdateUserName.h"
#include "game/online/CmdResponse.h"
#include "game/online/UserLogin.h"
#include "game/online/UserLoginFail.h"
#include "game/online/UserLoginOK.h"
#include "game/online/UserRegistration.h"
#include "game/online/UserRegistrationFail.h"
#include "game/online/UserRegistrationOK.h"
#include "protocol/CommandId.h"

void registerOnlineCommands() {
    Facade* facade = Facade::getInstance();
    facade->registerCommand(new UserLogin(), "login_user");
    facade->registerCommand(new UserLoginOK(), "login_ok");
    facade->registerCommand(new UserLoginFail(), "login_fail");
    facade->registerCommand(new UserRegistration(), "registration_user");
    facade->registerCommand(new UserRegistrationOK(), "registration_user_ok");
    facade->registerCommand(new UserRegistrationFail(), "registration_user_fail");
    facade->registerCommand(new CmdResponse(), "cmd_response");
    facade->registerCommand(new CLGetAll(), notificationName(CommandId::GetAll));
    facade->registerCommand(new CLGoToPVP(), notificationName(CommandId::GoToPvp));
    facade->registerCommand(new CLSendWorldData(), notificationName(CommandId::SendWorldData));
    facade->registerCommand(new CLGetTopData(), notificationName(CommandId::TopData));
    facade->registerCommand(new CLUpdateUserData(), notificationName(CommandId::UpdateUserData));
    facade->registerCommand(new CLUpdateUserName(), notificationName(CommandId::UpdateUserName));
}
