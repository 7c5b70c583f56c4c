#pragma once

#include "game/core/Command.h"

// Starts the level after the body's integer if its scene and layout exist, else sends "go_to_main_menu".
// Create with new (autoreleased; the facade keeps it). Main thread only.
class RunNextLevelScene : public Command {
public:
    void execute(Notification* notification) override;
};
