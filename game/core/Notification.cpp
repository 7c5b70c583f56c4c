/*
 * Builds an autoreleased message that stores both pointers as given.
 */
#include "game/core/Notification.h"

Notification::Notification(const char* name, engine::Ref* body) : _name(name), _body(body) {
    autorelease();
}
