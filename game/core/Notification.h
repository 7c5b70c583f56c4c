#pragma once

#include "engine/base/Ref.h"

// A named message with an optional body, created by `Facade::sendNotification`. Autoreleased at
// construction: it lives until the end of the frame unless retained. Main thread only.
class Notification : public engine::Ref {
public:
    // The name pointer is stored as given (senders pass string literals); the body is borrowed, not retained.
    Notification(const char* name, engine::Ref* body);

    // The notification name.
    const char* getName() const { return _name; }
    // The payload, may be null; borrowed.
    engine::Ref* getBody() const { return _body; }

private:
    const char* _name;
    engine::Ref* _body;
};
