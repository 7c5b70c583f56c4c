#pragma once

#include "game/core/Command.h"

// Replaces the screens by the level screen of the body's "level" with its opponent and boosts, then sends
// "start_worker". Create with new (autoreleased; the facade keeps it). Main thread only.
class RunLevelScene : public Command {
public:
    void execute(Notification* notification) override;
};
