/*
 * Connects a mediator to two observer channels: one carries the facade's notifications, the other
 * drives update. Registration opens the first, schedule opens the second, and both callbacks
 * capture a bare pointer to the mediator, so its subscriptions must end before it is destroyed.
 */
#include "game/core/Mediator.h"

#include <cstring>

#include "engine/base/ObserverRegistry.h"
#include "game/core/Notification.h"

namespace {
// The facade spells out the same string when it posts, so the two must stay equal.
const char* const kMessageChannel = "MVC_MESSAGE";
const char* const kUpdateChannel = "update_time_1_sec";
}  // namespace

Mediator::Mediator() : Mediator(NAME()) {}

Mediator::Mediator(const std::string& name) : _name(name) {}

Mediator::~Mediator() {
    removeAllObservers();
}

void Mediator::onRegister() {}

void Mediator::onRemove() {}

engine::Node* Mediator::getContent() {
    return nullptr;
}

void Mediator::runAnimation(const std::string&) {}

void Mediator::handleNotification(Notification*) {}

std::vector<const char*> Mediator::listNotificationInterests() {
    return {};
}

void Mediator::update() {}

void Mediator::registerObserver() {
    engine::ObserverRegistry::shared().addObserver(this, kMessageChannel,
                                                   [this](engine::Ref* object) { onGetMvcMsg(object); });
}

void Mediator::removeAllObservers() {
    engine::ObserverRegistry::shared().removeAllObservers(this);
}

void Mediator::onGetMvcMsg(engine::Ref* object) {
    auto* notification = dynamic_cast<Notification*>(object);
    if (!notification) return;
    // A handler may remove this mediator from the facade; stay alive until the walk is over.
    retain();
    // The list is fetched once per notification, so a change made by a handler counts from the
    // next one.
    for (const char* interest : listNotificationInterests()) {
        if (interest && std::strcmp(interest, notification->getName()) == 0) handleNotification(notification);
    }
    // May destroy the mediator, so no member can be used after it.
    release();
}

void Mediator::schedule() {
    engine::ObserverRegistry::shared().addObserver(this, kUpdateChannel,
                                                   [this](engine::Ref* object) { onGetUpdateMsg(object); });
}

void Mediator::unschedule() {
    engine::ObserverRegistry::shared().removeObserver(this, kUpdateChannel);
}

void Mediator::onGetUpdateMsg(engine::Ref*) {
    update();
}
