#pragma once

#include "game/core/Notifier.h"

class Notification;

// A stateless action run whenever a notification of the name it is registered under is sent.
// Create with new: autoreleased at construction, kept alive by the facade's command registry.
// Main thread only.
class Command : public Notifier {
public:
    Command();
    ~Command() override;

    // Runs the action; the base does nothing.
    virtual void execute(Notification* notification);
};
