#include "engine/base/ObserverRegistry.h"

#include <algorithm>

namespace engine {

ObserverRegistry& ObserverRegistry::shared() {
    static ObserverRegistry registry;
    return registry;
}

void ObserverRegistry::addObserver(const void* target, const std::string& channel, Callback callback) {
    if (isObserving(target, channel)) return;
    _subscriptions.push_back(new Subscription{target, channel, std::move(callback)});
}

bool ObserverRegistry::isObserving(const void* target, const std::string& channel) const {
    return std::any_of(_subscriptions.begin(), _subscriptions.end(),
                       [&](const Subscription* s) { return s->target == target && s->channel == channel; });
}

void ObserverRegistry::discard(std::vector<Subscription*>::iterator it) {
    Subscription* s = *it;
    s->removed = true;
    _subscriptions.erase(it);
    // A walk in progress may still hold the pointer: free it only when no post is running.
    if (_postDepth > 0) {
        _graveyard.push_back(s);
    } else {
        delete s;
    }
}

void ObserverRegistry::removeObserver(const void* target, const std::string& channel) {
    auto it = std::find_if(_subscriptions.begin(), _subscriptions.end(), [&](const Subscription* s) {
        return s->target == target && s->channel == channel;
    });
    if (it != _subscriptions.end()) discard(it);
}

int ObserverRegistry::removeAllObservers(const void* target) {
    int removed = 0;
    for (auto it = _subscriptions.begin(); it != _subscriptions.end();) {
        if ((*it)->target == target) {
            auto index = it - _subscriptions.begin();
            discard(it);
            it = _subscriptions.begin() + index;
            ++removed;
        } else {
            ++it;
        }
    }
    return removed;
}

void ObserverRegistry::post(const std::string& channel, Ref* object) {
    std::vector<Subscription*> snapshot;
    for (Subscription* s : _subscriptions)
        if (s->channel == channel) snapshot.push_back(s);
    ++_postDepth;
    for (Subscription* s : snapshot) {
        if (s->removed) continue;
        Callback callback = s->callback;  // the handler may remove its own subscription
        callback(object);
    }
    if (--_postDepth == 0) {
        for (Subscription* s : _graveyard) delete s;
        _graveyard.clear();
    }
}

}  // namespace engine
