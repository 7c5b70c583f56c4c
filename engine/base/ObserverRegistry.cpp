/*
 * Keeps all subscriptions in one vector in the order they were added and searches it linearly.
 * `post` copies the matching entries before calling any, so a callback may add, remove or post
 * again. Removal erases an entry and also sets its `removed` flag, which is how a walk already in
 * progress learns of it.
 */
#include "engine/base/ObserverRegistry.h"

#include <algorithm>

namespace engine {

ObserverRegistry& ObserverRegistry::shared() {
    static ObserverRegistry registry;
    return registry;
}

void ObserverRegistry::addObserver(const void* target, const std::string& channel, Callback callback) {
    // The first callback stays in force; the new one is dropped.
    if (isObserving(target, channel)) return;
    _subscriptions.push_back(
        std::make_shared<Subscription>(Subscription{target, channel, std::move(callback)}));
}

bool ObserverRegistry::isObserving(const void* target, const std::string& channel) const {
    return std::any_of(_subscriptions.begin(), _subscriptions.end(),
                       [&](const auto& s) { return s->target == target && s->channel == channel; });
}

void ObserverRegistry::removeObserver(const void* target, const std::string& channel) {
    auto it = std::find_if(_subscriptions.begin(), _subscriptions.end(),
                           [&](const auto& s) { return s->target == target && s->channel == channel; });
    if (it == _subscriptions.end()) return;
    (*it)->removed = true;
    _subscriptions.erase(it);
}

int ObserverRegistry::removeAllObservers(const void* target) {
    // Gathers the target's entries at the end while the others keep their order, which `post`
    // relies on.
    auto first = std::stable_partition(_subscriptions.begin(), _subscriptions.end(),
                                       [&](const auto& s) { return s->target != target; });
    int removed = static_cast<int>(_subscriptions.end() - first);
    for (auto it = first; it != _subscriptions.end(); ++it) (*it)->removed = true;
    _subscriptions.erase(first, _subscriptions.end());
    return removed;
}

void ObserverRegistry::post(const std::string& channel, Ref* object) {
    // Holding shared pointers keeps a callback alive even when it removes its own subscription
    // while running.
    std::vector<std::shared_ptr<Subscription>> snapshot;
    for (const auto& s : _subscriptions)
        if (s->channel == channel) snapshot.push_back(s);
    for (const auto& s : snapshot) {
        // Tested just before each call, since an earlier callback may have removed this one.
        if (s->removed) continue;
        s->callback(object);
    }
}

}  // namespace engine
