#pragma once

#include "game/core/Command.h"

// Runs on "registration_user_ok" (body: dictionary with "uid" and "token"): stores the new user id in the
// settings file, keeps the token, marks the local profile as not yet accepted by the new account, and logs
// in; nothing unless both are there. Main thread only.
class UserRegistrationOK : public Command {
public:
    void execute(Notification* notification) override;
};
