/*
 * Owns the single process-wide kit, creating the desktop one on demand, and checks the form of
 * keys.
 */
#include "engine/platform/PluginKit.h"

#include <cctype>

#include "engine/platform/DesktopPluginKit.h"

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
    // Destroys the previous kit, so pointers borrowed earlier from getInstance must not be used
    // afterwards.
    instanceSlot() = std::move(kit);
}

bool PluginKit::isHex(const std::string& text) {
    if (text.empty()) return false;
    // Unsigned, because isxdigit is undefined for negative char values.
    for (unsigned char c : text)
        if (!std::isxdigit(c)) return false;
    return true;
}

}  // namespace engine
