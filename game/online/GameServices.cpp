/*
 * Keeps the process-wide plug-in in one owning slot; setInstance destroys the previous object, so
 * pointers borrowed from getInstance end there.
 */
#include "game/online/GameServices.h"

namespace {

std::unique_ptr<GameServices>& slot() {
    static std::unique_ptr<GameServices> services;
    return services;
}

}  // namespace

GameServicesListener::~GameServicesListener() = default;
GameServices::~GameServices() = default;

GameServices* GameServices::getInstance() {
    // Also refills the slot after a null was installed.
    if (!slot()) slot() = std::make_unique<GameServices>();
    return slot().get();
}

void GameServices::setInstance(std::unique_ptr<GameServices> services) {
    slot() = std::move(services);
}
