/*
 * Keeps commands, proxies and mediators in three retained dictionaries and passes notifications
 * between them. A send first runs the command stored under the name, then posts to the channel
 * that registered mediators listen on. Handlers may register or remove objects in the middle of
 * this, so removal holds its own reference, compares the stored object again before erasing it,
 * and tracks the mediators already on their way out. Teardown takes mediators first, then proxies,
 * then commands.
 */
#include "game/core/Facade.h"

#include <algorithm>

#include "engine/base/ObserverRegistry.h"
#include "engine/base/Values.h"
#include "game/core/Command.h"
#include "game/core/CoreNotes.h"
#include "game/core/Mediator.h"
#include "game/core/Notification.h"
#include "game/core/Notifier.h"
#include "game/core/Proxy.h"

namespace {

engine::Dictionary* newRegistry() {
    engine::Dictionary* registry = engine::Dictionary::create();
    // This reference is the one the destructor gives back.
    registry->retain();
    return registry;
}

// Removes `key` only while it still maps to `object`: a handler may have stored a replacement meanwhile.
void removeIfSame(engine::Dictionary* registry, const std::string& key, engine::Ref* object) {
    if (registry->objectForKey(key) == object) registry->removeObjectForKey(key);
}

}  // namespace

Facade* Facade::s_instance = nullptr;

// Commands, mediators and proxies reach the facade through their base, which cannot include this file.
[[maybe_unused]] const bool kFacadeSourceInstalled = (Notifier::installFacadeSource(&Facade::getInstance), true);

Facade* Facade::getInstance() {
    if (!s_instance) s_instance = new Facade();
    return s_instance;
}

void Facade::destroyInstance() {
    if (!s_instance) return;
    // Must come before the delete, because the destructor's first step turns sendNotification off.
    s_instance->sendNotification(CoreNotes::kShutDown);
    delete s_instance;
    // Cleared only after the delete, so callbacks run by the destructor still get this instance
    // from getInstance instead of creating a second one.
    s_instance = nullptr;
}

Facade::Facade() : _proxies(newRegistry()), _mediators(newRegistry()), _commands(newRegistry()) {}

Facade::~Facade() {
    // From here each send returns at once: the removals below still call onRemove, but no closing
    // notification goes out.
    _shuttingDown = true;
    removeAllMediators();
    removeAllProxy();
    removeAllCommands();
    _proxies->release();
    _mediators->release();
    _commands->release();
}

void Facade::registerCommand(Command* command, const std::string& name) {
    _commands->setObject(command, name);
}

bool Facade::hasCommand(const std::string& name) const {
    return _commands->objectForKey(name) != nullptr;
}

void Facade::removeCommand(const std::string& name) {
    _commands->removeObjectForKey(name);
}

void Facade::removeAllCommands() {
    for (const std::string& name : _commands->allKeys()) removeCommand(name);
}

void Facade::registerProxy(Proxy* proxy) {
    if (!proxy) return;
    // Re-registering the registered object must not free it in the removal below.
    proxy->retain();
    removeProxy(proxy->getName());
    // Runs before the proxy is stored, so it cannot yet be retrieved by name; a mediator, in
    // contrast, is stored before its onRegister.
    proxy->onRegister();
    _proxies->setObject(proxy, proxy->getName());
    proxy->release();
}

Proxy* Facade::retrieveProxy(const std::string& name) const {
    return static_cast<Proxy*>(_proxies->objectForKey(name));
}

void Facade::removeProxy(const std::string& name) {
    Proxy* proxy = retrieveProxy(name);
    if (!proxy) return;
    proxy->retain();
    proxy->onRemove();
    removeIfSame(_proxies, name, proxy);
    proxy->release();
}

void Facade::removeAllProxy() {
    for (const std::string& name : _proxies->allKeys()) removeProxy(name);
}

void Facade::initProxyData() {
    for (const std::string& name : _proxies->allKeys()) {
        // An earlier initData may have removed this proxy, so the name is looked up again.
        if (Proxy* proxy = retrieveProxy(name)) proxy->initData();
    }
}

void Facade::registerMediator(Mediator* mediator) {
    if (!mediator) return;
    mediator->retain();
    removeMediator(mediator->getName());
    // Has to follow the removal: when the same object is registered again, removeMediator has just
    // dropped its subscriptions.
    mediator->registerObserver();
    _mediators->setObject(mediator, mediator->getName());
    mediator->onRegister();
    mediator->release();
}

Mediator* Facade::retrieveMediator(const std::string& name) const {
    return static_cast<Mediator*>(_mediators->objectForKey(name));
}

void Facade::removeMediator(const std::string& name) {
    Mediator* mediator = retrieveMediator(name);
    if (!mediator) return;
    // A handler of the closing notifications may ask for the same removal again; stopping here
    // keeps onRemove from running twice.
    if (isBeingRemoved(mediator)) return;
    _removing.push_back(mediator);
    // Kept alive through the closing notifications even if a handler drops it from the registry.
    mediator->retain();
    mediator->removeAllObservers();
    mediator->onRemove();
    sendNotification(CoreNotes::kWindowRemoveFromStack, mediator);
    sendNotification(CoreNotes::kWindowClosed, mediator);
    // If a handler registered B under the name of A while A was closing, the registry now holds B,
    // and B stays.
    removeIfSame(_mediators, name, mediator);
    // Searched for afresh, since nested removals may have changed the list in the meantime.
    _removing.erase(std::find(_removing.begin(), _removing.end(), mediator));
    mediator->release();
}

bool Facade::isBeingRemoved(const Mediator* mediator) const {
    return std::find(_removing.begin(), _removing.end(), mediator) != _removing.end();
}

void Facade::removeAllMediators() {
    const std::vector<std::string> names = _mediators->allKeys();
    for (const std::string& name : names) {
        if (Mediator* mediator = retrieveMediator(name)) mediator->removeAllObservers();
    }
    // Works on the names copied at the start, so one first registered during these removals is not
    // visited.
    for (const std::string& name : names) removeMediator(name);
}

void Facade::removeAllMediators(const std::string& fragment) {
    // Holds a reference to each match until the second loop, so an onRemove can still retrieve
    // mediators already taken down. The fragment may sit anywhere: "win" matches both "window" and
    // "rewind".
    std::vector<std::pair<std::string, Mediator*>> matched;
    for (const std::string& name : _mediators->allKeys()) {
        if (name.find(fragment) == std::string::npos) continue;
        Mediator* mediator = retrieveMediator(name);
        if (!mediator) continue;
        if (isBeingRemoved(mediator)) continue;
        mediator->retain();
        matched.emplace_back(name, mediator);
        _removing.push_back(mediator);
        mediator->removeAllObservers();
        mediator->onRemove();
    }
    for (const auto& [name, mediator] : matched) {
        removeIfSame(_mediators, name, mediator);
        _removing.erase(std::find(_removing.begin(), _removing.end(), mediator));
        mediator->release();
    }
}

void Facade::sendNotification(const char* name, engine::Ref* body) {
    if (_shuttingDown) return;
    auto* notification = new Notification(name, body);
    if (auto* command = static_cast<Command*>(_commands->objectForKey(name))) {
        // The command may remove itself while it runs.
        command->retain();
        command->execute(notification);
        command->release();
    }
    // Posted after the command has finished, so mediators see the state it left behind.
    engine::ObserverRegistry::shared().post("MVC_MESSAGE", notification);
}
