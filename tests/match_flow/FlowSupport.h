#pragma once

#include <string>
#include <vector>

#include "game/core/Mediator.h"
#include "game/screens/level/LevelMediator.h"

namespace engine {
class Ref;
}

// Keeps every notification of the listed names with its body (retained) in arrival order.
class Recorder : public Mediator {
public:
    struct Entry {
        std::string name;
        engine::Ref* body;
    };
    explicit Recorder(std::vector<const char*> names);
    ~Recorder() override;
    std::vector<const char*> listNotificationInterests() override { return _names; }
    void handleNotification(Notification* notification) override;

    // The names seen so far, in order.
    std::vector<std::string> names() const;
    // The body of the last notification of that name, or null (borrowed).
    engine::Ref* last(const std::string& name) const;
    int count(const std::string& name) const;

private:
    std::vector<const char*> _names;
    std::vector<Entry> _entries;
};

// A fresh, empty writable directory for this test (its name carries the test's name).
std::string freshDirectory(const std::string& prefix);

// Points the file system at the built game package with `writable` as the writable directory, loads the
// sprite atlases and the game's configuration; false when the configuration does not load.
bool useGamePackage(const std::string& writable);

// The level screen with a match clock the test sets.
class ClockedLevel : public LevelMediator {
public:
    float now = 0.0f;

protected:
    float getMatchTime() const override { return now; }
};
