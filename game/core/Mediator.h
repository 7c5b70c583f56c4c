#pragma once

#include <string>
#include <vector>

#include "game/core/Notifier.h"

class Notification;

namespace engine {
class Node;
}

// The controller of a screen or popup: registered with the facade under its name, it receives every
// notification whose name it lists in `listNotificationInterests`. Create with new: autoreleased at
// construction, kept alive by the facade's mediator registry. Main thread only.
class Mediator : public Notifier {
public:
    // Registry key of the base class.
    static const char* NAME() { return "Mediator"; }

    Mediator();
    explicit Mediator(const std::string& name);
    // Drops any subscription still held, so no channel calls a dead mediator.
    ~Mediator() override;

    // Called after registration; the mediator is then retrievable and already receives notifications.
    virtual void onRegister();
    // Called on removal, after the mediator is unsubscribed; takes its view down.
    virtual void onRemove();
    // The root node of the mediator's view (borrowed); the base returns null.
    virtual engine::Node* getContent();
    // Plays a named show/hide animation of the view; the base does nothing.
    virtual void runAnimation(const std::string& name);
    // Handles one notification of a listed name; the base does nothing.
    virtual void handleNotification(Notification* notification);
    // The names this mediator wants; a name listed twice is handled twice. The base lists none.
    virtual std::vector<const char*> listNotificationInterests();
    // Called once per "update_time_1_sec" post while scheduled; the base does nothing.
    virtual void update();

    // Subscribes to the "MVC_MESSAGE" channel (no effect when already subscribed).
    void registerObserver();
    // Removes every channel subscription of this mediator.
    void removeAllObservers();
    // The "MVC_MESSAGE" callback: calls `handleNotification` once per matching entry of the interests.
    void onGetMvcMsg(engine::Ref* object);
    // Subscribes to / unsubscribes from the "update_time_1_sec" channel.
    void schedule();
    void unschedule();
    // The "update_time_1_sec" callback: calls `update()`.
    void onGetUpdateMsg(engine::Ref* object);

    // The registry key.
    const std::string& getName() const { return _name; }

protected:
    std::string _name;
};
