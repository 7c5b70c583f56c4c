#pragma once

#include "game/core/Command.h"

// Registers every command and proxy of the game, builds the main scene and installs the key listener that
// sends "key_press". Create with new (autoreleased; the facade keeps it). Main thread only.
class StartUp : public Command {
public:
    void execute(Notification* notification) override;
};
