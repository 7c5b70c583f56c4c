/*
 * Supports the match tests with a notification log, a scratch directory and the built package's
 * art and configuration. A Recorder registered with the facade appends what it hears to one list,
 * which its queries scan. A test makes its directory first and passes it to useGamePackage as the
 * writable path.
 */
#include "FlowSupport.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "engine/io/FileUtils.h"
#include "engine/scene/SpriteFrameCache.h"
#include "game/core/Notification.h"
#include "game/online/GameConfig.h"

Recorder::Recorder(std::vector<const char*> names) : Mediator("Recorder"), _names(std::move(names)) {}

Recorder::~Recorder() {
    // Balances the retain in handleNotification; entries without a body hold null.
    for (Entry& entry : _entries)
        if (entry.body) entry.body->release();
}

void Recorder::handleNotification(Notification* n) {
    // The entry outlives the send, so it takes its own reference.
    if (n->getBody()) n->getBody()->retain();
    _entries.push_back({n->getName(), n->getBody()});
}

std::vector<std::string> Recorder::names() const {
    std::vector<std::string> out;
    for (const Entry& entry : _entries) out.push_back(entry.name);
    return out;
}

engine::Ref* Recorder::last(const std::string& name) const {
    // Walks backwards so the newest match wins; null also means that notification had no body,
    // which count tells apart.
    for (auto it = _entries.rbegin(); it != _entries.rend(); ++it)
        if (it->name == name) return it->body;
    return nullptr;
}

int Recorder::count(const std::string& name) const {
    int n = 0;
    for (const Entry& entry : _entries) n += entry.name == name;
    return n;
}

namespace {

// Every directory freshDirectory made, removed when the test program ends.
std::vector<std::string>& madeDirectories() {
    static std::vector<std::string> made;
    return made;
}

}  // namespace

std::string freshDirectory(const std::string& prefix) {
    const std::string dir = testing::TempDir() + prefix + "-" + std::to_string(::getpid()) + "-" +
                            testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
    EXPECT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
    // This call builds the static list before the handler is registered, so at exit the handler
    // runs before the list is destroyed.
    if (madeDirectories().empty()) {
        std::atexit([] {
            // The error code overload keeps a failed removal from throwing during exit.
            std::error_code ignored;
            for (const std::string& made : madeDirectories()) std::filesystem::remove_all(made, ignored);
        });
    }
    madeDirectories().push_back(dir);
    return dir;
}

bool useGamePackage(const std::string& writable) {
    engine::FileUtils* files = engine::FileUtils::getInstance();
    files->setWritablePath(writable);
    files->setResourceRoot(PENDULA_PACKAGE_DIR);
    files->addSearchPath("HD/");
    for (const char* atlas : {"back.plist", "game.plist", "ui.plist"})
        engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(atlas);
    return GameConfig::shared().loadFromFile(std::string(PENDULA_PACKAGE_DIR) + "/config.json");
}
