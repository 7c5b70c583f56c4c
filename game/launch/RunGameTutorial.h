#pragma once

#include "game/core/Command.h"

// Replaces the main menu, a level or the connection screen with the game tutorial. Create with new
// (autoreleased; the facade keeps it). Main thread only.
class RunGameTutorial : public Command {
public:
    void execute(Notification* notification) override;
};
