#pragma once

#include "game/online/ServerCommand.h"

// Runs on "1102" (body: dictionary with "level", "score", "time", "worldDataJson"): sends the finished run;
// nothing for the empty run text {}. Main thread only.
class CLSendWorldData : public ServerCommand {
public:
    void execute(Notification* notification) override;
};
