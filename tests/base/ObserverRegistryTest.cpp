/*
 * Exercises ObserverRegistry, which links a target pointer and a channel name to a callback and
 * runs the callbacks when that channel is posted. The fixture's ints serve as targets purely
 * through their addresses, and callbacks append to one shared list so that both the set and the
 * order of calls can be compared. The cases centre on callbacks that change the registry while a
 * post is still walking it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/ObserverRegistry.h"
#include "engine/base/Values.h"

using namespace engine;

namespace {

class ObserverRegistryTest : public ::testing::Test {
protected:
    ObserverRegistry registry;
    std::vector<std::string> calls;
    int a = 0, b = 0, c = 0;  // distinct targets
};

TEST_F(ObserverRegistryTest, DuplicateSubscriptionIsIgnoredAndOrderIsSubscriptionOrder) {
    registry.addObserver(&a, "ch", [&](Ref*) { calls.push_back("a"); });
    registry.addObserver(&b, "ch", [&](Ref*) { calls.push_back("b"); });
    // The target and channel pair is already taken, so the first callback stays and "a-again" is
    // never recorded.
    registry.addObserver(&a, "ch", [&](Ref*) { calls.push_back("a-again"); });
    registry.addObserver(&c, "other", [&](Ref*) { calls.push_back("c"); });
    registry.post("ch", nullptr);
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "b"}));
}

TEST_F(ObserverRegistryTest, RemovalDuringPostSkipsTheRemovedAndAdditionWaitsForTheNextPost) {
    registry.addObserver(&a, "ch", [&](Ref*) {
        calls.push_back("a");
        registry.removeAllObservers(&b);
        // The handler runs again on the second post, when c is already subscribed, so this call
        // changes nothing then.
        registry.addObserver(&c, "ch", [&](Ref*) { calls.push_back("c"); });
    });
    registry.addObserver(&b, "ch", [&](Ref*) { calls.push_back("b"); });
    registry.post("ch", nullptr);
    EXPECT_EQ(calls, (std::vector<std::string>{"a"}));
    calls.clear();
    registry.post("ch", nullptr);
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "c"}));
}

TEST_F(ObserverRegistryTest, HandlerMayRemoveItselfAndPassesTheObject) {
    Ref* seen = nullptr;
    Integer* body = Integer::create(5);
    registry.addObserver(&a, "ch", [&](Ref* object) {
        seen = object;
        registry.removeObserver(&a, "ch");
    });
    registry.post("ch", body);
    EXPECT_EQ(seen, body);
    EXPECT_FALSE(registry.isObserving(&a, "ch"));
    // Zero because the handler already removed the only subscription of this target.
    EXPECT_EQ(registry.removeAllObservers(&a), 0);
    AutoreleasePool::shared().drain();
}

TEST_F(ObserverRegistryTest, NestedPostsSeeTheirOwnSnapshot) {
    registry.addObserver(&a, "outer", [&](Ref*) {
        calls.push_back("outer-a");
        registry.post("inner", nullptr);
    });
    registry.addObserver(&b, "inner", [&](Ref*) {
        calls.push_back("inner-b");
        registry.removeAllObservers(&c);
    });
    registry.addObserver(&c, "outer", [&](Ref*) { calls.push_back("outer-c"); });
    // The outer pass starts with a and c; the inner post removes c before its turn, so the outer
    // pass skips it.
    registry.post("outer", nullptr);
    EXPECT_EQ(calls, (std::vector<std::string>{"outer-a", "inner-b"}));
}

}  // namespace
