#include "game/online/CLUpdateUserData.h"

#include "game/core/Notification.h"
#include "game/online/AppServiceWrapper.h"
#include "protocol/CmdData.h"
#include "protocol/CommandId.h"
#include "protocol/UserData.h"

void CLUpdateUserData::execute(Notification* notification) {
    auto* profile = dynamic_cast<UserData*>(notification->getBody());
    AppServiceWrapper* connection = AppServiceWrapper::getInstance();
    // Offline, the profile stays marked as needing an update; the next synchronisation sends it.
    if (!profile || !connection->isLoggedIn()) return;
    CmdData* command = makeEnvelope(CommandId::UpdateUserData);
    command->setUserData(profile);
    send(command);
}
