/*
 * Supplies the proxy base: construction autoreleases and fetches the facade, and the hooks are
 * empty.
 */
#include "game/core/Proxy.h"

#include "game/core/Facade.h"

Proxy::Proxy() : Proxy(NAME()) {}

Proxy::Proxy(const char* name) : _name(name), facade(Facade::getInstance()) {
    autorelease();
}

Proxy::~Proxy() = default;

void Proxy::initData() {}

void Proxy::onRegister() {}

void Proxy::onRemove() {}
