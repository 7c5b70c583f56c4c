/*
 * Accepts or rejects the launch settings, keeping just the store name and a started flag, and
 * sends events to the debug log.
 */
#include "engine/platform/DesktopPluginKit.h"

#include "engine/base/Log.h"

namespace engine {

bool DesktopPluginKit::init(const std::string& appKey, const std::string& appSecret,
                            const std::string& store) {
    // The key and secret are checked for shape alone; neither is stored or written to the log.
    if (!isHex(appKey) || !isHex(appSecret) || store.empty()) {
        log("plug-in kit: not started (the application key or secret is missing or malformed, or no store)");
        _initialised = false;
        return false;
    }
    _initialised = true;
    _store = store;
    logDebug("plug-in kit: started for the store \"%s\"; no video or social network on this platform",
             _store.c_str());
    return true;
}

bool DesktopPluginKit::showRewardedVideo(VideoDone) {
    // The callback is dropped uncalled, so a caller must act on the false result.
    return false;
}

void DesktopPluginKit::logEvent(const std::string& name) {
    logDebug("analytics event %s", name.c_str());
}

}  // namespace engine
