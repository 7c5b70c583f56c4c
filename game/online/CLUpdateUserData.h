#pragma once

#include "game/online/ServerCommand.h"

// Runs on "1280" (body: the profile): sends the whole profile, only while the channel is open. Main thread
// only.
class CLUpdateUserData : public ServerCommand {
public:
    void execute(Notification* notification) override;
};
