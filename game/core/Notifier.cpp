/*
 * Stores the facade getter; a notifier constructed before it is installed gets a null facade.
 */
#include "game/core/Notifier.h"

namespace {
Notifier::FacadeSource s_facadeSource = nullptr;
}  // namespace

void Notifier::installFacadeSource(FacadeSource source) {
    s_facadeSource = source;
}

Notifier::Notifier() : facade(s_facadeSource ? s_facadeSource() : nullptr) {
    autorelease();
}

Notifier::~Notifier() = default;
