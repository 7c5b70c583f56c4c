#pragma once

#include "game/core/Command.h"

// Ends the game tutorial and lays the tour of the main menu over the screen. Create with new (autoreleased;
// the facade keeps it). Main thread only.
class RunMenuTutorial : public Command {
public:
    void execute(Notification* notification) override;
};
