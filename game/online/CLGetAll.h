#pragma once

#include "game/online/ServerCommand.h"

// Runs on "1000": asks the server for everything (its answer is the profile). Main thread only.
class CLGetAll : public ServerCommand {
public:
    void execute(Notification* notification) override;
};
