#pragma once

// The notifications of the connection to the game server and of the player's records (the server's
// commands are named by their decimal ids, see protocol/CommandId.h). The names are spelled
// as stored files and tests know them; use these constants instead of the strings. The facade keeps the
// pointer it is given, and these outlive every frame.
namespace OnlineNotes {

// Logs in (the login command).
inline constexpr char kLoginUser[] = "login_user";
// The login succeeded.
inline constexpr char kLoginOk[] = "login_ok";
// The login failed.
inline constexpr char kLoginFail[] = "login_fail";
// Registers a new account (the registration command).
inline constexpr char kRegistrationUser[] = "registration_user";
// The registration succeeded.
inline constexpr char kRegistrationUserOk[] = "registration_user_ok";
// The registration failed.
inline constexpr char kRegistrationUserFail[] = "registration_user_fail";
// The channel to the server is open.
inline constexpr char kUserConnect[] = "user_connect";
// The channel to the server closed.
inline constexpr char kUserDisconnect[] = "user_disconnect";
// The server could not be reached.
inline constexpr char kConnectionInterrupted[] = "connection_interrupted";
// The server answers again.
inline constexpr char kConnectionRestored[] = "connection_restored";
// An answer of the server arrived (body: its JSON text).
inline constexpr char kCmdResponse[] = "cmd_response";
// The server could not store what an envelope asked for (body: its command id); the player may try again.
inline constexpr char kServerTryAgain[] = "server_try_again";
// The server found an opponent (body: {"level"}).
inline constexpr char kOpenMatch[] = "open_match";
// Watch a run again (body: {"level"}); the run waits in the opponent holder. And: the server holds no run to
// watch for the board's row that was asked about.
inline constexpr char kRunReplayScene[] = "run_replay_scene";
inline constexpr char kNoHeldRun[] = "no_held_run";
// The leaderboard arrived (body: the board rows).
inline constexpr char kSetRatingData[] = "set_rating_data";
// The player's profile changed.
inline constexpr char kUpdatedUserData[] = "updated_user_data";

}  // namespace OnlineNotes
