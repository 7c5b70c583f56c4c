#pragma once

#include "game/core/Command.h"

// Runs on "registration_user_fail": logs the failure. Main thread only.
class UserRegistrationFail : public Command {
public:
    void execute(Notification* notification) override;
};
