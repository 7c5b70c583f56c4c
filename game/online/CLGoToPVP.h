#pragma once

#include "game/online/ServerCommand.h"

// Runs on "1101" (body: dictionary with "level"): asks for an opponent on the level. Main thread only.
class CLGoToPVP : public ServerCommand {
public:
    void execute(Notification* notification) override;
};
