#pragma once

#include <cstdint>

// The command ids of the server channel, the "command_id" of every envelope; both sides use these. In the
// game, a command's id as decimal text ("1101") is also the name of the notification that sends it.
enum class CommandId : int32_t {
    GetAll = 1000,          // asks for the stored profile; answered by UserConnected
    GoToPvp = 1101,         // asks for an opponent on a level; answered by MatchFound
    SendWorldData = 1102,   // a finished run to check and store; answered with the run's id
    TopData = 1103,         // a level's best times, or the rating board for level -1
    HeldRun = 1104,         // asks for the run a player holds on a level; answered by HeldRunFound
    UpdateUserData = 1280,  // stores the profile and answers it as it stands
    UpdateUserName = 1281,  // a rename; answered by itself, or NameExists when the name is taken
    UserConnected = 1999,   // the stored profile
    MatchFound = 2102,      // an opponent's run
    HeldRunFound = 2104,    // a player's run on a level to watch (an empty run text: none held)
    NameExists = 3281,      // the name asked for belongs to someone else
};

// The id as it travels.
constexpr int32_t wireId(CommandId id) {
    return static_cast<int32_t>(id);
}

// The id as decimal text: the name of the game's notification for the command (a literal, so it may be
// kept as a notification name is).
constexpr const char* notificationName(CommandId id) {
    switch (id) {
        case CommandId::GetAll:
            return "1000";
        case CommandId::GoToPvp:
            return "1101";
        case CommandId::SendWorldData:
            return "1102";
        case CommandId::TopData:
            return "1103";
        case CommandId::HeldRun:
            return "1104";
        case CommandId::UpdateUserData:
            return "1280";
        case CommandId::UpdateUserName:
            return "1281";
        case CommandId::UserConnected:
            return "1999";
        case CommandId::MatchFound:
            return "2102";
        case CommandId::HeldRunFound:
            return "2104";
        case CommandId::NameExists:
            return "3281";
    }
    return "";
}
