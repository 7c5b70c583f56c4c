/*
 * Pins down how a sent notification travels: the command registered for its name runs first, then
 * the mediators that listed the name, in registration order. Recording objects write to a shared
 * journal, where "cmd!A:-" is a command run and "M<A:-" a mediator call, each with the
 * notification name and its body, "-" standing for none. Many cases let a handler register, remove
 * or send during dispatch, and check that the running pass stays consistent. Delivery rides on the
 * shared ObserverRegistry, which some tests post to directly.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "engine/base/ObserverRegistry.h"
#include "engine/base/Values.h"
#include "tests/core/Recorders.h"

using namespace recorders;

namespace {

using FacadeDispatch = FacadeTest;

TEST_F(FacadeDispatch, CommandRunsFirstThenInterestedMediatorsInRegistrationOrder) {
    facade->registerMediator(RecordingMediator::create("M1", {"A"}));
    facade->registerMediator(RecordingMediator::create("M2", {"B"}));
    facade->registerMediator(RecordingMediator::create("M3", {"B", "A"}));
    // Registered last on purpose, so its first place in the journal cannot come from registration
    // order.
    facade->registerCommand(RecordingCommand::create("cmd"), "A");
    endFrame();
    // Registering a mediator writes its own onRegister entry, which would otherwise lead the
    // expected journal.
    journal.clear();

    facade->sendNotification("A");

    EXPECT_EQ(journal, (Journal{"cmd!A:-", "M1<A:-", "M3<A:-"}));
}

TEST_F(FacadeDispatch, NotificationCarriesNamePointerAndBorrowedBody) {
    static const char kName[] = "carry";
    engine::Integer* body = engine::Integer::create(42);
    const char* seenName = nullptr;
    engine::Ref* seenBody = nullptr;
    facade->registerMediator(
        RecordingMediator::create("M", {"carry"}, [&](RecordingMediator*, Notification* n) {
            seenName = n->getName();
            seenBody = n->getBody();
        }));
    const unsigned countBefore = body->getReferenceCount();

    facade->sendNotification(kName, body);

    // Both sides are char pointers, so this compares addresses: the notification hands on the
    // caller's name without copying it.
    EXPECT_EQ(seenName, kName);
    EXPECT_EQ(seenBody, body);
    // The body is only borrowed for the send; a count that stayed higher would mean a reference
    // was kept.
    EXPECT_EQ(body->getReferenceCount(), countBefore);
}

TEST_F(FacadeDispatch, NameListedTwiceIsHandledTwice) {
    facade->registerMediator(RecordingMediator::create("M", {"A", "B", "A"}));
    journal.clear();

    facade->sendNotification("A");

    EXPECT_EQ(journal, (Journal{"M<A:-", "M<A:-"}));
}

TEST_F(FacadeDispatch, InterestsCompareTextNotPointers) {
    facade->registerMediator(RecordingMediator::create("M", {"A"}));
    journal.clear();
    // The string keeps its text in its own buffer, so the address differs from that of the literal
    // in the interest list and only a text comparison can match.
    const std::string sameText = "A";

    facade->sendNotification(sameText.c_str());

    EXPECT_EQ(journal, (Journal{"M<A:-"}));
}

TEST_F(FacadeDispatch, UnwantedNotificationsAndUnknownNamesAreHarmless) {
    facade->registerMediator(RecordingMediator::create("M", {"A"}));
    journal.clear();

    facade->sendNotification("nobody_wants_this");
    facade->removeMediator("absent");
    facade->removeProxy("absent");
    facade->removeCommand("absent");

    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(facade->retrieveMediator("absent"), nullptr);
    EXPECT_EQ(facade->retrieveProxy("absent"), nullptr);
    EXPECT_NE(facade->retrieveMediator("M"), nullptr);
}

TEST_F(FacadeDispatch, HandlerRemovingALaterMediatorKeepsItFromThatNotification) {
    facade->registerMediator(RecordingMediator::create(
        "first", {"A"}, [&](RecordingMediator*, Notification*) { facade->removeMediator("second"); }));
    facade->registerMediator(RecordingMediator::create("second", {"A"}));
    facade->registerMediator(RecordingMediator::create("third", {"A"}));
    facade->registerCommand(RecordingCommand::create("closed"), "window_closed");
    journal.clear();

    // In the first send "second" is closed in the middle of the pass, so its removal entries come
    // before "third" is served. In the next send the name is already gone and the same removal
    // adds nothing.
    facade->sendNotification("A");
    facade->sendNotification("A");

    EXPECT_EQ(journal, (Journal{"first<A:-", "second.onRemove", "closed!window_closed:second", "third<A:-",
                                "first<A:-", "third<A:-"}));
}

TEST_F(FacadeDispatch, HandlerRemovingItsOwnMediatorIsSafe) {
    facade->registerMediator(RecordingMediator::create(
        "self", {"A", "A"},
        [&](RecordingMediator* self, Notification*) { facade->removeMediator(self->getName()); }));
    // After this the facade's reference is what keeps the mediator alive, so removing it from its
    // own handler puts its lifetime to the test.
    endFrame();
    journal.clear();

    facade->sendNotification("A");

    EXPECT_EQ(facade->retrieveMediator("self"), nullptr);
    ASSERT_FALSE(journal.empty());
    // Only the first entry and a single onRemove are fixed; whether the second listing still gets
    // a call is left open.
    EXPECT_EQ(journal[0], "self<A:-");
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "self.onRemove"), 1);
    endFrame();
    EXPECT_EQ(alive, 0);
}

TEST_F(FacadeDispatch, MediatorRegisteredDuringDispatchWaitsForTheNextNotification) {
    facade->registerMediator(
        RecordingMediator::create("spawner", {"A"}, [&](RecordingMediator*, Notification*) {
            // Without this check the second send would replace "late" and add removal entries to
            // the journal.
            if (!facade->retrieveMediator("late"))
                facade->registerMediator(RecordingMediator::create("late", {"A"}));
        }));
    journal.clear();

    facade->sendNotification("A");
    facade->sendNotification("A");

    EXPECT_EQ(journal, (Journal{"spawner<A:-", "late.onRegister", "spawner<A:-", "late<A:-"}));
}

TEST_F(FacadeDispatch, NestedSendsCompleteBeforeTheOuterOneContinues) {
    facade->registerMediator(RecordingMediator::create(
        "outer", {"A"}, [&](RecordingMediator*, Notification*) { facade->sendNotification("B"); }));
    facade->registerMediator(RecordingMediator::create("inner", {"A", "B"}));
    facade->registerCommand(
        RecordingCommand::create("cmdA", [&](Notification*) { facade->sendNotification("B"); }), "A");
    journal.clear();

    // The command's nested B reaches "inner" before "outer" sees A. Then "outer" sends its own B,
    // which again completes before "inner" finally gets the outer A.
    facade->sendNotification("A");

    EXPECT_EQ(journal, (Journal{"cmdA!A:-", "inner<B:-", "outer<A:-", "inner<B:-", "inner<A:-"}));
}

TEST_F(FacadeDispatch, MediatorIsRetrievableAndReceivesNotificationsInsideOnRegister) {
    RecordingMediator* m = RecordingMediator::create("M", {"ready"});
    Mediator* seen = nullptr;
    // The hook must be set before registration, because registerMediator calls onRegister itself.
    // By then the mediator is already stored and subscribed, so both the lookup and the send work.
    m->onRegisterHook = [&](RecordingMediator*, Notification*) {
        seen = facade->retrieveMediator("M");
        facade->sendNotification("ready");
    };

    facade->registerMediator(m);

    EXPECT_EQ(seen, m);
    EXPECT_EQ(journal, (Journal{"M.onRegister", "M<ready:-"}));
}

TEST_F(FacadeDispatch, CommandRemovingItselfWhileRunningIsSafe) {
    facade->registerCommand(
        RecordingCommand::create("once", [&](Notification*) { facade->removeCommand("A"); }), "A");
    // Leaves the facade as the command's owner, so the removal inside execution would drop the
    // last reference unless the running call holds another.
    endFrame();

    facade->sendNotification("A");
    facade->sendNotification("A");

    EXPECT_EQ(journal, (Journal{"once!A:-"}));
    EXPECT_EQ(alive, 0);
}

TEST_F(FacadeDispatch, RegisteringACommandReplacesAndReleasesTheOldOne) {
    facade->registerCommand(RecordingCommand::create("old"), "A");
    facade->registerCommand(RecordingCommand::create("other"), "B");
    facade->registerCommand(RecordingCommand::create("new"), "A");
    endFrame();

    facade->sendNotification("A");

    EXPECT_EQ(journal, (Journal{"new!A:-"}));
    // "new" and "other" remain; "old" went when its name was reused.
    EXPECT_EQ(alive, 2);
}

TEST_F(FacadeDispatch, ObjectsOtherThanNotificationsOnTheChannelAreIgnored) {
    facade->registerMediator(RecordingMediator::create("M", {"A"}));
    journal.clear();

    // These posts bypass the facade. The text "A" equals the interest, yet the object is not a
    // Notification, so it must be filtered by type; null must pass through the same check.
    engine::ObserverRegistry::shared().post("MVC_MESSAGE", engine::String::create("A"));
    engine::ObserverRegistry::shared().post("MVC_MESSAGE", nullptr);

    EXPECT_TRUE(journal.empty());
}

TEST_F(FacadeDispatch, ScheduledMediatorGetsUpdatesUntilUnscheduledOrRemoved) {
    RecordingMediator* a = RecordingMediator::create("a", {});
    RecordingMediator* b = RecordingMediator::create("b", {});
    facade->registerMediator(a);
    facade->registerMediator(b);
    a->schedule();
    // A second schedule must not double the updates: the tick below yields one entry for "a".
    a->schedule();
    b->schedule();
    journal.clear();
    auto tick = [] { engine::ObserverRegistry::shared().post("update_time_1_sec", nullptr); };

    tick();
    EXPECT_EQ(journal, (Journal{"a.update", "b.update"}));
    journal.clear();
    // Unscheduling stops the updates but leaves the mediator registered, so it can be scheduled
    // again further down.
    b->unschedule();
    tick();
    EXPECT_EQ(journal, (Journal{"a.update"}));
    // Removal has to end the update subscription too, since "a" was never unscheduled by hand.
    facade->removeMediator("a");
    journal.clear();
    tick();
    EXPECT_TRUE(journal.empty());
    b->schedule();
    tick();
    EXPECT_EQ(journal, (Journal{"b.update"}));
}

TEST_F(FacadeDispatch, DestroyedMediatorLeavesNoSubscriptionBehind) {
    RecordingMediator* loose = RecordingMediator::create("loose", {"A"});
    loose->registerObserver();
    loose->schedule();
    endFrame();
    // The mediator was never handed to the facade, and its subscriptions do not keep it alive. Its
    // destruction therefore has to take both of them away, or the posts below would call into a
    // dead object.
    ASSERT_EQ(alive, 0);

    engine::ObserverRegistry::shared().post("update_time_1_sec", nullptr);
    facade->sendNotification("A");

    EXPECT_TRUE(journal.empty());
    EXPECT_FALSE(engine::ObserverRegistry::shared().isObserving(loose, "MVC_MESSAGE"));
}

}  // namespace
