#include "game/platform/AdsProxy.h"

#include <memory>

#include "engine/platform/PluginKit.h"
#include "game/core/Facade.h"
#include "game/online/UserDataProxy.h"

AdsProxy::AdsProxy() : Proxy(NAME()) {}

AdsProxy::~AdsProxy() = default;

bool AdsProxy::isVideoAvailable() const {
    return !_showing && engine::PluginKit::getInstance()->isRewardedVideoReady();
}

bool AdsProxy::showRewardedVideo() {
    if (!isVideoAvailable()) return false;
    _showing = true;
    // The kit may close the video after the registry let go of this proxy: the callback holds a reference,
    // and it acts once however often the kit calls it.
    retain();
    auto fired = std::make_shared<bool>(false);
    const bool shown = engine::PluginKit::getInstance()->showRewardedVideo([this, fired](bool completed) {
        if (*fired) return;
        *fired = true;
        onVideoDone(completed);
        release();
    });
    if (!shown && !*fired) {
        *fired = true;
        _showing = false;
        release();
    }
    return shown;
}

void AdsProxy::onVideoDone(bool completed) {
    _showing = false;
    if (!completed) return;
    auto* profile = dynamic_cast<UserDataProxy*>(Facade::getInstance()->retrieveProxy(UserDataProxy::NAME()));
    if (!profile) return;
    profile->addMoney(kVideoReward);
    profile->sendUpdate();
}
