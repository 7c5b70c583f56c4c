/*
 * Follows mediators, proxies and commands through registration, replacement, removal and the
 * destruction of the facade itself. The journal fixes the order of hooks and closing
 * notifications, while the alive count, read after endFrame has let go of temporary references,
 * shows whether the facade kept or released each object. Removing a mediator calls onRemove and
 * then sends window_remove_from_stack and window_closed with that mediator as the body. The bulk
 * removals and the final teardown differ in which of these notifications go out and who hears
 * them.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "tests/core/Recorders.h"

using namespace recorders;

namespace {

using FacadeLifecycle = FacadeTest;

// Records both closing notifications at the command level, where they must still arrive.
void recordClosingAtCommands(Facade* facade) {
    // Both commands share the journal name "cmd", and the notification name after the "!" tells
    // their entries apart.
    facade->registerCommand(RecordingCommand::create("cmd"), "window_remove_from_stack");
    facade->registerCommand(RecordingCommand::create("cmd"), "window_closed");
}

// Mediators given these interests would journal any closing notification that reached them, so a
// missing entry proves they were not told.
const std::vector<const char*> kClosing = {"window_remove_from_stack", "window_closed"};

TEST_F(FacadeLifecycle, ReplacementClosesTheOldMediatorBeforeTheNewOneRegisters) {
    recordClosingAtCommands(facade);
    facade->registerMediator(RecordingMediator::create("watcher", kClosing));
    RecordingMediator* oldOne = RecordingMediator::create("screen", kClosing);
    facade->registerMediator(oldOne);
    endFrame();
    journal.clear();

    RecordingMediator* newOne = RecordingMediator::create("screen", kClosing);
    // Neither "screen" mediator hears the closing although both list it: the old one is already
    // unsubscribed and the new one not yet registered. The watcher, a bystander, hears both.
    facade->registerMediator(newOne);

    EXPECT_EQ(journal, (Journal{"screen.onRemove", "cmd!window_remove_from_stack:screen",
                                "watcher<window_remove_from_stack:screen", "cmd!window_closed:screen",
                                "watcher<window_closed:screen", "screen.onRegister"}));
    EXPECT_EQ(facade->retrieveMediator("screen"), newOne);
    endFrame();
    EXPECT_EQ(alive, 4)
        << "the replaced mediator must be released; the watcher, the new one and the commands kept";
}

TEST_F(FacadeLifecycle, ReplacedKeyMovesToTheEndOfTheDispatchOrder) {
    facade->registerMediator(RecordingMediator::create("x", {"A"}));
    facade->registerMediator(RecordingMediator::create("y", {"A"}));
    // The old entry is removed and the new one appended, so "x" loses its first place to "y".
    facade->registerMediator(RecordingMediator::create("x", {"A"}));
    journal.clear();

    facade->sendNotification("A");

    EXPECT_EQ(journal, (Journal{"y<A:-", "x<A:-"}));
}

TEST_F(FacadeLifecycle, RegisteringTheRegisteredMediatorAgainKeepsItAlive) {
    RecordingMediator* m = RecordingMediator::create("M", {"A"});
    facade->registerMediator(m);
    // From here the facade holds the mediator's remaining reference. Registering it again first
    // removes the old entry, which is the same object, so it must be kept alive across that step.
    endFrame();
    journal.clear();

    facade->registerMediator(m);
    facade->sendNotification("A");

    EXPECT_EQ(journal, (Journal{"M.onRemove", "M.onRegister", "M<A:-"}));
    EXPECT_EQ(facade->retrieveMediator("M"), m);
}

TEST_F(FacadeLifecycle, RemoveMediatorRunsItsStepsInOrderAndReleasesIt) {
    recordClosingAtCommands(facade);
    RecordingMediator* m = RecordingMediator::create("M", kClosing);
    Mediator* duringOnRemove = nullptr;
    m->onRemoveHook = [&](RecordingMediator*, Notification*) {
        // The lookup still succeeds at this point, because the name is dropped only after onRemove
        // has run.
        duringOnRemove = facade->retrieveMediator("M");
    };
    facade->registerMediator(m);
    endFrame();
    journal.clear();

    facade->removeMediator("M");

    // M lists both closing names but has no entry for them, so it is unsubscribed before they are
    // sent.
    EXPECT_EQ(journal, (Journal{"M.onRemove", "cmd!window_remove_from_stack:M", "cmd!window_closed:M"}));
    EXPECT_EQ(duringOnRemove, m);
    EXPECT_EQ(facade->retrieveMediator("M"), nullptr);
    endFrame();
    EXPECT_EQ(alive, 2) << "only the two commands are left";
}

TEST_F(FacadeLifecycle, ClosingHandlerRemovingTheSameMediatorAgainDoesNothing) {
    facade->registerCommand(
        RecordingCommand::create("cmd",
                                 [&](Notification* n) {
                                     // The body is the mediator being closed, so this asks for the
                                     // same removal from within itself. It has to find nothing
                                     // left to remove, or window_closed would be sent again and
                                     // the command would call itself without end.
                                     facade->removeMediator(static_cast<Mediator*>(n->getBody())->getName());
                                 }),
        "window_closed");
    facade->registerMediator(RecordingMediator::create("M", {}));
    endFrame();
    journal.clear();

    facade->removeMediator("M");

    EXPECT_EQ(journal, (Journal{"M.onRemove", "cmd!window_closed:M"}));
    EXPECT_EQ(facade->retrieveMediator("M"), nullptr);
}

TEST_F(FacadeLifecycle, MediatorRegisteredByAClosingHandlerUnderTheSameNameStays) {
    RecordingMediator* reopened = nullptr;
    facade->registerCommand(RecordingCommand::create("cmd",
                                                     [&](Notification*) {
                                                         // Limits the command to one reopened popup, even if
                                                         // window_closed is sent again.
                                                         if (reopened) return;
                                                         reopened = RecordingMediator::create("popup", {"A"});
                                                         facade->registerMediator(reopened);
                                                     }),
                            "window_closed");
    facade->registerMediator(RecordingMediator::create("popup", {"A"}));
    endFrame();

    facade->removeMediator("popup");
    // Drains the temporary reference, so the new popup survives only if the facade really kept it.
    endFrame();

    ASSERT_NE(reopened, nullptr);
    // The outer removal must not erase by name once the closing handlers have run, as the name now
    // belongs to the new mediator.
    EXPECT_EQ(facade->retrieveMediator("popup"), reopened);
    journal.clear();
    facade->sendNotification("A");
    EXPECT_EQ(journal, (Journal{"popup<A:-"}));
}

TEST_F(FacadeLifecycle, RemoveAllMediatorsClosesEachInOrderWithoutTellingMediators) {
    recordClosingAtCommands(facade);
    for (const char* name : {"one", "two", "three"})
        facade->registerMediator(RecordingMediator::create(name, kClosing));
    endFrame();
    journal.clear();

    facade->removeAllMediators();

    // While "one" closes, "two" and "three" have not had their onRemove yet and list both closing
    // names, but they get no entry. Only the commands hear the closings, each with the right
    // mediator as the body.
    EXPECT_EQ(journal,
              (Journal{"one.onRemove", "cmd!window_remove_from_stack:one", "cmd!window_closed:one",
                       "two.onRemove", "cmd!window_remove_from_stack:two", "cmd!window_closed:two",
                       "three.onRemove", "cmd!window_remove_from_stack:three", "cmd!window_closed:three"}));
    for (const char* name : {"one", "two", "three"}) EXPECT_EQ(facade->retrieveMediator(name), nullptr);
    endFrame();
    EXPECT_EQ(alive, 2);
}

TEST_F(FacadeLifecycle, RemoveAllMediatorsByFragment) {
    struct Case {
        const char* fragment;
        Journal removed;
        std::vector<const char*> kept;
    };
    // The fragment may match anywhere in the name: "Popup" hits the end of WinPopup and the start
    // of PopupShop. Matching is case-sensitive, so "popup" hits nothing, and an empty fragment
    // matches every name.
    const Case cases[] = {
        {"Popup", {"WinPopup.onRemove", "PopupShop.onRemove"}, {"MainMenu"}},
        {"", {"WinPopup.onRemove", "MainMenu.onRemove", "PopupShop.onRemove"}, {}},
        {"Main", {"MainMenu.onRemove"}, {"WinPopup", "PopupShop"}},
        {"popup", {}, {"WinPopup", "MainMenu", "PopupShop"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fragment);
        // With these commands in place, a closing notification sent by the bulk removal would show
        // up as a "cmd!" entry and break the comparison.
        recordClosingAtCommands(facade);
        for (const char* name : {"WinPopup", "MainMenu", "PopupShop"})
            facade->registerMediator(RecordingMediator::create(name, kClosing));
        endFrame();
        journal.clear();

        facade->removeAllMediators(c.fragment);

        EXPECT_EQ(journal, c.removed) << "no closing notifications, onRemove in registration order";
        for (const char* name : {"WinPopup", "MainMenu", "PopupShop"}) {
            const bool kept = std::find_if(c.kept.begin(), c.kept.end(), [&](const char* k) {
                                  return std::string(k) == name;
                              }) != c.kept.end();
            EXPECT_EQ(facade->retrieveMediator(name) != nullptr, kept) << name;
        }
        journal.clear();
        facade->sendNotification("window_closed");
        // One entry comes from the command and one from each mediator still registered, so the
        // "Popup" case gives 1 + 1 = 2.
        EXPECT_EQ(journal.size(), 1 + c.kept.size()) << "removed mediators are unsubscribed";

        Facade::destroyInstance();
        endFrame();
        EXPECT_EQ(alive, 0);
        // The old pointer died with the instance, and the next case needs a fresh facade with no
        // leftovers.
        facade = Facade::getInstance();
    }
}

TEST_F(FacadeLifecycle, ProxyCannotSeeItselfInsideOnRegisterEvenWhenReplacing) {
    std::vector<Proxy*> seen;
    // Runs inside each proxy's onRegister and notes what the facade returns for the proxy's own
    // name at that moment.
    auto lookUp = [&](RecordingProxy* self) { seen.push_back(facade->retrieveProxy(self->getName())); };
    RecordingProxy* first = RecordingProxy::create("DataProxy", "first", lookUp);
    facade->registerProxy(first);
    EXPECT_EQ(facade->retrieveProxy("DataProxy"), first);
    endFrame();

    RecordingProxy* second = RecordingProxy::create("DataProxy", "second", lookUp);
    facade->registerProxy(second);

    // The second null shows more than the first: the old proxy is already gone and the new one not
    // yet stored, so the name is empty in between. Mediators behave differently and can be found
    // inside onRegister.
    EXPECT_EQ(seen, (std::vector<Proxy*>{nullptr, nullptr}));
    EXPECT_EQ(journal, (Journal{"first.onRegister", "first.onRemove", "second.onRegister"}));
    EXPECT_EQ(facade->retrieveProxy("DataProxy"), second);
    endFrame();
    EXPECT_EQ(alive, 1);
}

TEST_F(FacadeLifecycle, InitProxyDataFollowsRegistrationOrder) {
    facade->registerProxy(RecordingProxy::create("A", "a1"));
    facade->registerProxy(RecordingProxy::create("B", "b"));
    // Replacing "A" moves it behind "B", so b is initialised first and a1 not at all.
    facade->registerProxy(RecordingProxy::create("A", "a2"));
    journal.clear();

    facade->initProxyData();

    EXPECT_EQ(journal, (Journal{"b.initData", "a2.initData"}));
}

TEST_F(FacadeLifecycle, RegisteringTheRegisteredProxyAgainKeepsItAlive) {
    RecordingProxy* p = RecordingProxy::create("P", "p");
    facade->registerProxy(p);
    endFrame();

    facade->registerProxy(p);
    endFrame();

    EXPECT_EQ(facade->retrieveProxy("P"), p);
    // The same object is taken out and put back, so it gets onRemove between two onRegister calls
    // and must survive losing its stored reference.
    EXPECT_EQ(journal, (Journal{"p.onRegister", "p.onRemove", "p.onRegister"}));
}

TEST_F(FacadeLifecycle, DefaultNamesAreTheBaseClassNames) {
    // The empty subclasses override nothing, so the values checked below are the base class
    // defaults.
    struct PlainMediator : Mediator {};
    struct PlainProxy : Proxy {};
    auto* m = new PlainMediator();
    auto* p = new PlainProxy();

    EXPECT_EQ(m->getName(), "Mediator");
    EXPECT_STREQ(p->getName(), "Proxy");
    EXPECT_EQ(m->getContent(), nullptr);
    EXPECT_TRUE(m->listNotificationInterests().empty());
}

TEST_F(FacadeLifecycle, ShutDownIsTheLastNotificationAndTeardownIsOrdered) {
    bool flagInOnRemove = false;
    facade->registerCommand(RecordingCommand::create("cmd"), "window_closed");
    facade->registerCommand(RecordingCommand::create("cmd"), "late");
    facade->registerProxy(RecordingProxy::create("P", "proxy"));
    RecordingMediator* m = RecordingMediator::create("M", {"shut_down", "late", "window_closed"});
    m->onRemoveHook = [&](RecordingMediator*, Notification*) {
        flagInOnRemove = Facade::getInstance()->isShuttingDown();
        // Sent after shut_down has gone out, so it must be swallowed: neither the "late" command
        // nor M, which lists the name, may journal it.
        Facade::getInstance()->sendNotification("late");
    };
    facade->registerMediator(m);
    facade->registerMediator(RecordingMediator::create("N", {"shut_down"}));
    EXPECT_FALSE(facade->isShuttingDown());
    endFrame();
    journal.clear();

    // Mediators hear shut_down while still registered, then get onRemove in registration order,
    // and proxies follow last. The "window_closed" command stays silent, so teardown sends no
    // closing notifications.
    Facade::destroyInstance();
    endFrame();

    EXPECT_EQ(journal,
              (Journal{"M<shut_down:-", "N<shut_down:-", "M.onRemove", "N.onRemove", "proxy.onRemove"}));
    EXPECT_TRUE(flagInOnRemove);
    EXPECT_EQ(alive, 0);

    facade = Facade::getInstance();
    EXPECT_FALSE(facade->isShuttingDown());
    // These lookups and the send below reuse names known to the destroyed facade, so anything
    // carried over would show.
    EXPECT_EQ(facade->retrieveMediator("M"), nullptr);
    EXPECT_EQ(facade->retrieveProxy("P"), nullptr);
    journal.clear();
    facade->sendNotification("late");
    EXPECT_TRUE(journal.empty()) << "a new facade starts with empty registries";
}

TEST_F(FacadeLifecycle, DestroyingTwiceOrWithoutAnInstanceIsHarmless) {
    Facade::destroyInstance();
    // No instance exists at this point, so the call has nothing to destroy and must simply return.
    Facade::destroyInstance();
    facade = Facade::getInstance();
    // Repeated calls return the same object for as long as it is not destroyed.
    EXPECT_EQ(facade, Facade::getInstance());
}

}  // namespace
