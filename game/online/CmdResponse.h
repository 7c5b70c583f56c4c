#pragma once

#include "game/core/Command.h"

// Runs on "cmd_response" (body: one received envelope as JSON text): applies its profile and dispatches it by
// id. Main thread only.
class CmdResponse : public Command {
public:
    void execute(Notification* notification) override;
};
