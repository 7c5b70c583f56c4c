#pragma once

#include "game/core/Command.h"

// Runs on "registration_user": sends the registration request. Main thread only.
class UserRegistration : public Command {
public:
    void execute(Notification* notification) override;
};
