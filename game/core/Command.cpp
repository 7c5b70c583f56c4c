/*
 * Ties each command to the single facade, leaving the action to subclasses.
 */
#include "game/core/Command.h"

#include "game/core/Facade.h"

Command::Command() : facade(Facade::getInstance()) {
    autorelease();
}

Command::~Command() = default;

void Command::execute(Notification*) {}
