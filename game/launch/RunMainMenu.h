#pragma once

#include "game/core/Command.h"

// Replaces the level screen, an older main menu and the connection screen by a fresh main menu. Create with
// new (autoreleased; the facade keeps it). Main thread only.
class RunMainMenu : public Command {
public:
    void execute(Notification* notification) override;
};
