/*
 * Stores the registry name and gives the lifecycle hooks empty defaults.
 */
#include "game/core/Proxy.h"

Proxy::Proxy() : Proxy(NAME()) {}

Proxy::Proxy(const char* name) : _name(name) {}

Proxy::~Proxy() = default;

void Proxy::initData() {}

void Proxy::onRegister() {}

void Proxy::onRemove() {}
