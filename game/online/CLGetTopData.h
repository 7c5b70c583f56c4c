#pragma once

#include "game/online/ServerCommand.h"

// Runs on "1103" (body: the level as an integer, -1 for the overall board): asks for a leaderboard. Main
// thread only.
class CLGetTopData : public ServerCommand {
public:
    void execute(Notification* notification) override;
};
