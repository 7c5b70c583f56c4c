#pragma once

#include "game/core/Command.h"

// Runs on "login_user": logs in with the stored user id, or registers when there is none; nothing while the
// channel is open. Main thread only.
class UserLogin : public Command {
public:
    void execute(Notification* notification) override;
};
