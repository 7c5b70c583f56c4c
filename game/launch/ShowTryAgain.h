#pragma once

#include "game/core/Command.h"

// Tells the player that the server could not store what they just did and that they may try again: a
// bubble in the middle of the screen ("server_try_again"). Create with new (autoreleased; the facade keeps
// it). Main thread only.
class ShowTryAgain : public Command {
public:
    void execute(Notification* notification) override;
};
