#pragma once

#include "game/core/Command.h"

// Builds the main scene afresh: the text-language mediator, the main scene, the match starter in place of the
// pre-match screen; opens the first screen and starts the login. Create with new (autoreleased; the facade
// keeps it). Main thread only.
class RunMainScene : public Command {
public:
    void execute(Notification* notification) override;
    // The sequence itself.
    void run();
};
