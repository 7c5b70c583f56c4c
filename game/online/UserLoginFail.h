#pragma once

#include <string>

#include "game/core/Command.h"

// Runs on "login_fail" (body: the server's error id, an engine integer, when it sent one). Only a server
// that answers "unknown user" for a well-formed stored user id leads to a new account; any other refusal is
// retried a few times, then the game plays offline with the stored account untouched. Main thread only.
class UserLoginFail : public Command {
public:
    // The server's error id for a user id it does not know.
    static constexpr int kUnknownUser = 1;
    // Refused logins retried before the game gives up for this run.
    static constexpr int kRetries = 2;

    void execute(Notification* notification) override;
    // A login went through: the next refusal is retried again.
    static void resetRetries();
    // True for the form of every user id the game server hands out (32 lower-case hexadecimal digits).
    static bool isWellFormedUid(const std::string& uid);
};
