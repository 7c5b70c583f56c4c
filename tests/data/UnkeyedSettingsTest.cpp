// Without a configured shared key nothing protected is written: a file under a key nobody has would lose
// the account at the next start.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/base/Ref.h"
#include "engine/io/FileUtils.h"
#include "game/online/Settings.h"
#include "game/online/SettingsProxy.h"
#include "game/util/Utils.h"
#include "tests/data/TempDirectory.h"

TEST(UnkeyedSettings, SaveWritesNothingAndTransformsGiveNothing) {
    TempDirectory dir;
    engine::FileUtils::getInstance()->setWritablePath(dir.path());
    auto* proxy = new SettingsProxy();
    proxy->getSettings()->setUserUid("u");
    EXPECT_FALSE(proxy->save());
    EXPECT_FALSE(std::filesystem::exists(SettingsProxy::filePath()));
    EXPECT_EQ(Utils::xxTeaEncrypt("text"), "");
    EXPECT_EQ(Utils::xxTeaDecrypt("q/ODtGcmOt8T1Nud"), "");
    engine::FileUtils::getInstance()->setWritablePath("");
    engine::AutoreleasePool::shared().drain();
}
