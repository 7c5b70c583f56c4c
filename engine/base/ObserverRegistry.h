#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class Ref;

// Process-wide registry of named channels. A subscription is (target, channel, callback); subscribing
// the same target to the same channel twice has no effect. Main thread only.
class ObserverRegistry {
public:
    using Callback = std::function<void(Ref* object)>;

    static ObserverRegistry& shared();

    // Subscribes `target` to `channel`; ignored when that pair is already subscribed.
    void addObserver(const void* target, const std::string& channel, Callback callback);
    // Removes the subscription of `target` to `channel`, if any.
    void removeObserver(const void* target, const std::string& channel);
    // Removes every subscription of `target`; returns how many were removed.
    int removeAllObservers(const void* target);
    // Calls every subscription of `channel` with `object`, walking a snapshot in subscription order:
    // one removed during the walk is skipped, one added during the walk is not called this time.
    void post(const std::string& channel, Ref* object);
    bool isObserving(const void* target, const std::string& channel) const;

private:
    struct Subscription {
        const void* target;
        std::string channel;
        Callback callback;
        bool removed = false;
    };
    // Shared so that a walk in progress keeps a removed subscription alive until it passes it.
    std::vector<std::shared_ptr<Subscription>> _subscriptions;
};

}  // namespace engine
