#pragma once

#include "game/core/Command.h"

// Replaces the main menu by the connection screen and asks the server for an opponent on level 0 ("1101").
// Create with new (autoreleased; the facade keeps it). Main thread only.
class RunConnectionMenu : public Command {
public:
    void execute(Notification* notification) override;
};
