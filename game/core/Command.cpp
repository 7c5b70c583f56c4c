/*
 * Gives commands an empty default action for subclasses to override.
 */
#include "game/core/Command.h"

Command::Command() = default;

Command::~Command() = default;

void Command::execute(Notification*) {}
