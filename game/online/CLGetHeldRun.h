#pragma once

#include "game/online/ServerCommand.h"

// Runs on "1104" (body: a dictionary with "level", an integer, and "objectId", the player's object id as a
// string): asks for the run that player holds on the level, to watch it. Main thread only.
class CLGetHeldRun : public ServerCommand {
public:
    void execute(Notification* notification) override;
};
