#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FlowSupport.h"
#include "engine/base/Math.h"
#include "game/launch/GameApp.h"

class LevelMediator;
class LoadingScreenMediator;
class MainMenuMediator;
class Settings;
class UserDataProxy;
namespace engine {
class NullAudioEngine;
class Node;
}  // namespace engine

// pendula-server on 127.0.0.1 with a free port and its own database in `dir`, stopped on destruction.
class ServerProcess {
public:
    bool start(const std::string& dir);
    ~ServerProcess();
    // HOST:PORT it listens on, once started.
    std::string address;

private:
    pid_t _pid = -1;
};

// The whole game headless on the real frame loop with the null renderer and the in-memory audio service:
// launch, frames, touches on nodes as a player's finger, and the screens and records a test looks at. Tests
// of the road of a match (menus, curtain, level screen, tutorials) build on it.
class GameRoad : public testing::Test {
protected:
    static constexpr float kFrame = 1.0f / 60.0f;

    // `server`: HOST:PORT of the game server ("127.0.0.1:1" keeps the game offline).
    void startGame(const std::string& server);
    void SetUp() override;
    void TearDown() override;

    // Runs frames until `done` (checked before each) or the budget is spent; `realTime` leaves the network
    // a little time between frames.
    bool frames(int budget, const std::function<bool()>& done, bool realTime = true);
    // Runs `count` frames.
    void wait(int count);
    // A touch of the first finger at a point of the design screen (y up), as the launcher delivers it.
    void touchAt(int phase, const engine::Vec2& world);
    // Presses and lifts a finger over the middle of `node` (a tap).
    void tap(engine::Node* node);
    void tapAt(const engine::Vec2& world);
    // The middle of `node` in world points.
    static engine::Vec2 centreOf(engine::Node* node);
    // The back key (Escape on the desktop).
    void pressBack();

    // The screens and services (borrowed; null when absent).
    MainMenuMediator* menu() const;
    LoadingScreenMediator* curtain() const;
    LevelMediator* level() const;
    UserDataProxy* profile() const;
    Settings* settings() const;
    engine::NullAudioEngine* audio() const;
    bool loggedIn() const;
    // True when a sound whose file name holds `name` was started since the launch.
    bool played(const std::string& name) const;
    // True once the curtain's last animation has run to its end.
    bool curtainSettled() const;

    // Builds the main scene again, as a fresh launch with the same settings file would.
    void rebuildMainScene();

    // Registers a fresh recorder of the road's notifications.
    void listen();

    std::string dir;
    std::unique_ptr<GameApp> app;
    Recorder* recorder = nullptr;  // every notification the road sends (kept by the facade)
};
