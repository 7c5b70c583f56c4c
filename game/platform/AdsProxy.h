#pragma once

#include "game/core/Proxy.h"

// Rewarded video advertising on the plug-in kit (engine::PluginKit): a video watched to the end pays
// kVideoReward gold into the profile. Screens offer a video only while `isVideoAvailable()` (on the desktop
// never: it has no video network); nothing pays gold that no completed video earned. Create with new
// (autoreleased). Main thread only.
class AdsProxy : public Proxy {
public:
    static const char* NAME() { return "AdsProxy"; }
    // Gold paid for one completed video.
    static constexpr int kVideoReward = 300;

    AdsProxy();
    ~AdsProxy() override;

    // True when a rewarded video can be shown now.
    bool isVideoAvailable() const;
    // Shows a rewarded video. When the kit reports it completed, adds kVideoReward gold to the profile
    // (UserDataProxy: stored, "updated_user_data" sent) and sends the profile to the server. False when no
    // video is available or one is already showing.
    bool showRewardedVideo();
    // True between `showRewardedVideo` and the video's close.
    bool isShowing() const { return _showing; }

private:
    void onVideoDone(bool completed);

    bool _showing = false;
};
