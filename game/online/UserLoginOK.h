#pragma once

#include "game/core/Command.h"

// Runs on "login_ok" (body: the token string): keeps the token and opens the channel. Main thread only.
class UserLoginOK : public Command {
public:
    void execute(Notification* notification) override;
};
