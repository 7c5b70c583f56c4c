#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/base/Math.h"
#include "game/core/Mediator.h"
#include "game/launch/GameApp.h"

class LoadingScreenMediator;
class MainMenuMediator;
class UserData;
class UserDataProxy;
namespace engine {
class Node;
}

// Notes every notification of the listed names (name and, for integer bodies, the value) in order.
class NoteTaker : public Mediator {
public:
    explicit NoteTaker(std::vector<const char*> names) : Mediator("NoteTaker"), _names(std::move(names)) {}
    std::vector<const char*> listNotificationInterests() override { return _names; }
    void handleNotification(Notification* notification) override;
    // "name" or "name:value" for integer bodies and dictionaries with a "level".
    std::vector<std::string> notes;

private:
    std::vector<const char*> _names;
};

// The game launched offline with the tutorial seen, standing on the main menu; the popup command is
// replaced by one that only notes its id, so the menu's own rules are seen alone.
class MenuFixture : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Sets the profile and builds the main menu again (a fresh layout, as after a match).
    void rebuildMenu(int rating, const std::vector<std::pair<int, int>>& rings = {}, int money = 0);
    void frames(int count);
    void tap(engine::Node* node);
    MainMenuMediator* menu() const;
    LoadingScreenMediator* curtain() const;
    UserDataProxy* profile() const;
    UserData* user() const;
    // The star `index` of page `page`, and its sprite "star" (borrowed).
    engine::Node* star(int page, int index) const;
    bool isDark(int page, int index) const;
    bool stickShown(int page, int index) const;

    // The window's frame in pixels for the next SetUp.
    engine::Size frameSize{640, 960};
    std::string dir;
    std::unique_ptr<GameApp> app;
    NoteTaker* taker = nullptr;
};
