#pragma once

#include "game/online/ServerCommand.h"

// Runs on "1281" (body: a profile with the object id and the new name): asks to rename. Main thread only.
class CLUpdateUserName : public ServerCommand {
public:
    void execute(Notification* notification) override;
};
