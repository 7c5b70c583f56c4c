#pragma once

#include "game/core/Command.h"

// Runs on "login_fail": a refused login registers a new account. Main thread only.
class UserLoginFail : public Command {
public:
    void execute(Notification* notification) override;
};
