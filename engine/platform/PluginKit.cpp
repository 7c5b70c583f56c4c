/*
 * Keeps the process-wide plug-in kit in one lazily filled slot and implements the desktop kit used
 * by default. The slot owns the kit and callers borrow it, so installing another destroys the old
 * one and leaves earlier pointers dangling. The desktop kit's `init` only checks its arguments and
 * keeps the store.
 */
#include "engine/platform/PluginKit.h"

#include <cctype>

#include "engine/base/Log.h"

namespace engine {

namespace {
std::unique_ptr<PluginKit>& instanceSlot() {
    static std::unique_ptr<PluginKit> instance;
    return instance;
}
}  // namespace

PluginKit::~PluginKit() = default;

PluginKit* PluginKit::getInstance() {
    auto& slot = instanceSlot();
    if (!slot) slot = std::make_unique<DesktopPluginKit>();
    return slot.get();
}

void PluginKit::setInstance(std::unique_ptr<PluginKit> kit) {
    instanceSlot() = std::move(kit);
}

bool PluginKit::isHex(const std::string& text) {
    if (text.empty()) return false;
    // Unsigned because isxdigit is undefined for negative values, which a plain char holds for
    // bytes above 127.
    for (unsigned char c : text)
        if (!std::isxdigit(c)) return false;
    return true;
}

bool DesktopPluginKit::init(const std::string& appKey, const std::string& appSecret,
                            const std::string& store) {
    if (!isHex(appKey) || !isHex(appSecret) || store.empty()) {
        log("plug-in kit: not started (the application key or secret is missing or malformed, or no store)");
        // A failed call also undoes an earlier successful one.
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
    return false;
}

void DesktopPluginKit::logEvent(const std::string& name) {
    logDebug("analytics event %s", name.c_str());
}

}  // namespace engine
