#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/base/Ref.h"
#include "game/core/Command.h"
#include "game/core/Facade.h"
#include "game/core/Mediator.h"
#include "game/core/Notification.h"
#include "game/core/Proxy.h"

// Recording commands, proxies and mediators: each writes what happens to it into one shared journal and
// counts its instances, so wrong order, missing calls and ownership faults all show up.
namespace recorders {

inline std::vector<std::string> journal;
inline int alive = 0;

// The journal's name for a notification body: a recorded object's name, "-" for none.
inline std::string bodyName(engine::Ref* body);

class RecordingMediator : public Mediator {
public:
    using Hook = std::function<void(RecordingMediator* self, Notification* notification)>;

    static RecordingMediator* create(const std::string& name, std::vector<const char*> interests,
                                     Hook onHandle = {}) {
        return new RecordingMediator(name, std::move(interests), std::move(onHandle));
    }
    ~RecordingMediator() override { --alive; }

    void onRegister() override {
        journal.push_back(_name + ".onRegister");
        if (onRegisterHook) onRegisterHook(this, nullptr);
    }
    void onRemove() override {
        journal.push_back(_name + ".onRemove");
        if (onRemoveHook) onRemoveHook(this, nullptr);
    }
    void handleNotification(Notification* n) override {
        journal.push_back(_name + "<" + n->getName() + ":" + bodyName(n->getBody()));
        if (_onHandle) _onHandle(this, n);
    }
    std::vector<const char*> listNotificationInterests() override { return _interests; }
    void update() override { journal.push_back(_name + ".update"); }

    Hook onRegisterHook;
    Hook onRemoveHook;

private:
    RecordingMediator(const std::string& name, std::vector<const char*> interests, Hook onHandle)
        : Mediator(name), _interests(std::move(interests)), _onHandle(std::move(onHandle)) {
        ++alive;
    }
    std::vector<const char*> _interests;
    Hook _onHandle;
};

class RecordingCommand : public Command {
public:
    using Hook = std::function<void(Notification* notification)>;

    static RecordingCommand* create(const std::string& tag, Hook onExecute = {}) {
        return new RecordingCommand(tag, std::move(onExecute));
    }
    ~RecordingCommand() override { --alive; }

    void execute(Notification* n) override {
        journal.push_back(_tag + "!" + n->getName() + ":" + bodyName(n->getBody()));
        if (_onExecute) _onExecute(n);
    }

private:
    RecordingCommand(const std::string& tag, Hook onExecute) : _tag(tag), _onExecute(std::move(onExecute)) {
        ++alive;
    }
    std::string _tag;
    Hook _onExecute;
};

class RecordingProxy : public Proxy {
public:
    using Hook = std::function<void(RecordingProxy* self)>;

    // `name` must outlive the proxy (tests pass literals); `tag` tells instances of one name apart.
    static RecordingProxy* create(const char* name, const std::string& tag, Hook onRegister = {}) {
        return new RecordingProxy(name, tag, std::move(onRegister));
    }
    ~RecordingProxy() override { --alive; }

    void initData() override { journal.push_back(_tag + ".initData"); }
    void onRegister() override {
        journal.push_back(_tag + ".onRegister");
        if (_onRegister) _onRegister(this);
    }
    void onRemove() override { journal.push_back(_tag + ".onRemove"); }

    const std::string& tag() const { return _tag; }

private:
    RecordingProxy(const char* name, const std::string& tag, Hook onRegister)
        : Proxy(name), _tag(tag), _onRegister(std::move(onRegister)) {
        ++alive;
    }
    std::string _tag;
    Hook _onRegister;
};

inline std::string bodyName(engine::Ref* body) {
    if (!body) return "-";
    if (auto* m = dynamic_cast<Mediator*>(body)) return m->getName();
    if (auto* p = dynamic_cast<RecordingProxy*>(body)) return p->tag();
    return "?";
}

// Starts every test from a fresh facade and an empty journal; ends it by tearing the facade down and
// draining the pool, after which no recorded object may be left alive.
class FacadeTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::AutoreleasePool::shared().drain();
        journal.clear();
        alive = 0;
        facade = Facade::getInstance();
    }
    void TearDown() override {
        Facade::destroyInstance();
        engine::AutoreleasePool::shared().drain();
        EXPECT_EQ(alive, 0) << "recorded objects leaked or were freed twice";
    }
    // Empties the pool as the end of a frame would; registered objects must survive it.
    void endFrame() { engine::AutoreleasePool::shared().drain(); }

    Facade* facade = nullptr;
};

using Journal = std::vector<std::string>;

}  // namespace recorders
