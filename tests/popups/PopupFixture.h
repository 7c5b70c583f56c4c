#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "engine/base/Math.h"
#include "engine/event/EventTouch.h"
#include "game/core/Mediator.h"
#include "game/launch/GameApp.h"

class UserDataProxy;
class SettingsProxy;

// Keeps every notification of the listed names with its body (retained), in arrival order.
class Recorder : public Mediator {
public:
    explicit Recorder(std::vector<const char*> names);
    ~Recorder() override;
    std::vector<const char*> listNotificationInterests() override { return _names; }
    void handleNotification(Notification* notification) override;

    // How often `name` arrived; the body of its last arrival (borrowed) or null.
    int count(const std::string& name) const;
    engine::Ref* last(const std::string& name) const;
    void clear();

private:
    std::vector<const char*> _names;
    std::vector<std::pair<std::string, engine::Ref*>> _entries;
};

// pendula-server on 127.0.0.1 with a free port and its own database in `dir`, stopped with the object.
class ServerProcess {
public:
    bool start(const std::string& dir);
    ~ServerProcess();
    std::string address;

private:
    pid_t _pid = -1;
};

// The whole game launched on the built package (640 x 960, English unless asked otherwise) with the tutorial
// already seen, offline unless a server address is given, brought to its main menu; frames of 1/60 s run on
// the null renderer. A restart keeps the writable directory.
class PopupFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the settings file (tutorial seen, `language`) and the server address file, then launches on a
    // frame of `frameWidth` x `frameHeight` (0: 1.5 x the width) and waits for the main menu.
    void launch(const std::string& server = "127.0.0.1:1", const std::string& language = "en",
                float frameWidth = 640.0f, float frameHeight = 0.0f);
    // Ends the game (facade, connection, director) keeping the writable directory.
    void shutDown();
    // Runs frames until `done` or `budget` frames; sleeps a little between frames when `realTime`.
    template <typename Done>
    bool framesUntil(int budget, Done done, bool realTime = false) {
        for (int i = 0; i < budget; ++i) {
            if (done()) return true;
            step(realTime);
        }
        return done();
    }
    void frames(int count) {
        for (int i = 0; i < count; ++i) step(false);
    }
    // A tap of the first finger at a point of the design screen (y up).
    void tap(const engine::Vec2& point);
    // A tap on the centre of `node` (borrowed).
    void tapNode(engine::Node* node);
    // Opens popup `id` as the main menu's button does and lets its entrance finish.
    void openPopup(int id);
    // Sends the back key.
    void backKey();

    Mediator* mediator(const char* name) const;
    UserDataProxy* profile() const;
    SettingsProxy* settings() const;
    // The first node named `name` under `root`.
    static engine::Node* find(engine::Node* root, const std::string& name);
    // Whether a bubble with `text` is in the main scene and not fading away.
    bool bubbleShows(const std::string& text) const;

    std::string dir;
    GameApp* app = nullptr;
    Recorder* recorder = nullptr;

private:
    void step(bool realTime);
};
