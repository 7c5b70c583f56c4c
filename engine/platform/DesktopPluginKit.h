#pragma once

#include "engine/platform/PluginKit.h"

namespace engine {

// The plug-in kit of the desktop: no video network (no rewarded video is ever ready, so nothing can earn a
// reward), no social network, and analytics events written to the log at debug level
// ("debug: analytics event NAME"). Main thread only.
class DesktopPluginKit : public PluginKit {
public:
    bool init(const std::string& appKey, const std::string& appSecret, const std::string& store) override;
    bool isInitialised() const override { return _initialised; }
    const std::string& getStore() const override { return _store; }
    bool isRewardedVideoReady() const override { return false; }
    bool showRewardedVideo(VideoDone done) override;
    bool isSocialAvailable() const override { return false; }
    void logEvent(const std::string& name) override;

private:
    bool _initialised = false;
    std::string _store;
};

}  // namespace engine
