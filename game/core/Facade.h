#pragma once

#include <string>
#include <vector>

namespace engine {
class Dictionary;
class Ref;
}  // namespace engine

class Command;
class Mediator;
class Proxy;

// The central registry of commands, proxies and mediators, and the synchronous, re-entrant dispatcher of
// notifications between them. One instance per process; every operation runs on the main thread.
class Facade {
public:
    // The single instance, created on first call.
    static Facade* getInstance();
    // Sends "shut_down", then removes every mediator, proxy and command and deletes the instance.
    static void destroyInstance();

    Facade(const Facade&) = delete;
    Facade& operator=(const Facade&) = delete;

    // Stores `command` (retained) under `name`, releasing any command stored there before.
    void registerCommand(Command* command, const std::string& name);
    // Removes and releases the command under `name`; nothing if absent.
    void removeCommand(const std::string& name);
    // `removeCommand` for every name, in registration order.
    void removeAllCommands();
    // True when a command is registered under `name`.
    bool hasCommand(const std::string& name) const;

    // Removes any proxy of the same name, calls `proxy->onRegister()`, then stores it (retained).
    void registerProxy(Proxy* proxy);
    // The proxy under `name` (borrowed), or null.
    Proxy* retrieveProxy(const std::string& name) const;
    // Calls `onRemove()` of the proxy under `name`, then removes and releases it; nothing if absent.
    void removeProxy(const std::string& name);
    // `removeProxy` for every name, in registration order.
    void removeAllProxy();
    // Calls `initData()` on every proxy, in registration order.
    void initProxyData();

    // Removes any mediator of the same name, subscribes and stores `mediator` (retained), then calls its
    // `onRegister()`.
    void registerMediator(Mediator* mediator);
    // The mediator under `name` (borrowed), or null.
    Mediator* retrieveMediator(const std::string& name) const;
    // Unsubscribes the mediator under `name`, calls its `onRemove()`, sends "window_remove_from_stack" and
    // "window_closed" with it as body, then removes and releases it; nothing if absent.
    void removeMediator(const std::string& name);
    // Unsubscribes every mediator, then `removeMediator` for each: the closing notifications reach commands
    // only.
    void removeAllMediators();
    // For every mediator whose name contains `fragment` (empty matches all): unsubscribes it and calls its
    // `onRemove()`; then removes them all. Sends no closing notifications.
    void removeAllMediators(const std::string& fragment);

    // Runs the command registered under `name`, then every interested mediator in registration order.
    // `name` is stored, not copied (pass a literal or a string that outlives the frame); `body` is borrowed.
    // Does nothing while the facade is shutting down.
    void sendNotification(const char* name, engine::Ref* body = nullptr);

    // True once destruction has begun.
    bool isShuttingDown() const { return _shuttingDown; }

private:
    Facade();
    ~Facade();
    bool isBeingRemoved(const Mediator* mediator) const;

    engine::Dictionary* _proxies;
    engine::Dictionary* _mediators;
    engine::Dictionary* _commands;
    // Mediators whose removal is in progress, so a nested removal of the same one does nothing.
    std::vector<Mediator*> _removing;
    bool _shuttingDown = false;

    static Facade* s_instance;
};
