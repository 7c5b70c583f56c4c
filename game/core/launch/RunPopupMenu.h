#pragma once

#include "game/core/Command.h"

// Opens the popup of the body's integer id over the host screen; id 0 is the match result.
// Create with new (autoreleased; the facade keeps it). Main thread only.
class RunPopupMenu : public Command {
public:
    void execute(Notification* notification) override;
};
