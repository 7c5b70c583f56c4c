#pragma once

#include <functional>

#include "game/core/Command.h"
#include "protocol/CommandId.h"

class CmdData;

// The base of the commands that send an envelope to the server. Main thread only.
class ServerCommand : public Command {
protected:
    // A new envelope (autoreleased) with `id` and a command hash of 8 random characters; the connection
    // completes the hash and fills in the proof fields.
    static CmdData* makeEnvelope(CommandId id);
    // Runs `send` at once when the channel is open. Otherwise it becomes the one action waiting for the
    // channel (replacing any earlier one) and, unless a login is already out, "login_user" is sent.
    static void sendWhenConnected(std::function<void()> send);
    // Sends `command` (borrowed) on the channel, as the account of the settings and the profile's token;
    // nothing without an open channel.
    static void send(CmdData* command);
};
