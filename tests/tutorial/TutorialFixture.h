#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/Math.h"
#include "engine/event/EventTouch.h"
#include "game/core/Mediator.h"

class SettingsProxy;

// Keeps the names of the listed notifications in arrival order.
class NameLog : public Mediator {
public:
    explicit NameLog(std::vector<const char*> names) : Mediator("NameLog"), _names(std::move(names)) {}
    std::vector<const char*> listNotificationInterests() override { return _names; }
    void handleNotification(Notification* notification) override;
    int count(const std::string& name) const;

    std::vector<std::string> seen;

private:
    std::vector<const char*> _names;
};

// The built package (HD art, English texts) on a 640 x 960 frame, a fresh writable directory, the settings
// and analytics proxies, the text language, the main scene and the tutorial commands; frames run on the
// null renderer.
class TutorialFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // One frame of 1/60 s, `count` times.
    void frames(int count);
    // One touch phase of the first finger at a point of the 640 x 960 screen (y up).
    void touch(engine::EventTouch::EventCode phase, const engine::Vec2& point);
    // A tap: began and ended at the same point.
    void tap(const engine::Vec2& point);
    SettingsProxy* settings() const;

    std::string dir;
    NameLog* log = nullptr;
};
