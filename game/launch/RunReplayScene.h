#pragma once

#include "game/core/Command.h"

// Runs on "run_replay_scene" (body: {"level"}): the run waiting in the level data proxy (the level's last
// match, or a leaderboard run) is watched on a ReplayMediator in place of the menu. Nothing without one.
class RunReplayScene : public Command {
public:
    void execute(Notification* notification) override;
};
