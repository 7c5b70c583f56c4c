#include "game/online/CLUpdateUserName.h"

#include <memory>

#include "game/core/Notification.h"
#include "game/online/AppServiceWrapper.h"
#include "protocol/CmdData.h"
#include "protocol/CommandId.h"
#include "protocol/UserData.h"

void CLUpdateUserName::execute(Notification* notification) {
    auto* wanted = dynamic_cast<UserData*>(notification->getBody());
    if (!wanted) return;
    // The body may be gone by the time the channel opens: keep a reference until the action runs.
    wanted->retain();
    std::shared_ptr<UserData> kept(wanted, [](UserData* profile) { profile->release(); });
    sendWhenConnected([kept]() {
        CmdData* command = makeEnvelope(CommandId::UpdateUserName);
        command->setUserData(kept.get());
        send(command);
    });
}
