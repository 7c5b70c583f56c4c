// The settings record, its protected file and the move of values out of the stored-settings service.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/base/Ref.h"
#include "engine/io/Base64.h"
#include "engine/io/FileUtils.h"
#include "engine/io/StoredSettings.h"
#include "engine/io/Xxtea.h"
#include "game/online/GameConfig.h"
#include "game/online/Settings.h"
#include "game/online/SettingsProxy.h"
#include "game/util/Utils.h"
#include "tests/data/TempDirectory.h"

namespace {

// Follows the settings to disk and back: onRegister loads them, tests change the record the proxy
// holds, and save or onRemove writes it to "settings.bin" as Base64 text of XXTEA-encrypted JSON.
// The key comes from this configuration and has to be loaded before a proxy starts, since the file
// and the values in StoredSettings are both encrypted with it. When a proxy starts, those stored
// values move into the file, and they leave the store once the file is written.
const char kConfig[] =
    "{\"serverHost\":\"10.0.0.5\",\"applicationId\":\"A\",\"secretKey\":\"S\",\"sharedKey\":\"Q1w2-E3r4-"
    "T5y6u\","
    "\"pluginKey\":\"P\",\"pluginSecret\":\"PS\"}";

class SettingsFileTest : public ::testing::Test {
protected:
    // The configuration, the paths and the store are shared objects that outlive a test, so each
    // is set up anew. The store is reloaded once the writable path is in place.
    void SetUp() override {
        ASSERT_TRUE(GameConfig::shared().loadFromText(kConfig));
        engine::FileUtils::getInstance()->setWritablePath(dir.path());
        engine::StoredSettings::getInstance()->reload();
    }
    void TearDown() override {
        engine::FileUtils::getInstance()->setWritablePath("");
        engine::AutoreleasePool::shared().drain();
    }

    // A registered-like proxy: created, kept, and taken through the registration steps.
    SettingsProxy* startProxy() {
        auto* proxy = new SettingsProxy();
        proxy->retain();
        // This call loads the file and moves stored values, so the store and the file must be
        // prepared before startProxy. The caller has to release the returned proxy.
        proxy->onRegister();
        return proxy;
    }

    static std::string readFile(const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }
    void writeFile(const std::string& name, const std::string& content) {
        std::ofstream(dir.path() + name, std::ios::binary) << content;
    }

    TempDirectory dir;
};

TEST_F(SettingsFileTest, JsonHasTheEightMembersInOrder) {
    auto* settings = Settings::create();
    EXPECT_EQ(
        settings->toJsonString(),
        "{\"userUid\":\"\",\"userData\":\"\",\"cfgHash\":\"\",\"isMuteMusic\":false,\"isMuteSound\":false,"
        "\"language\":\"\",\"isTutorialSeen\":false,\"isAutoRope\":true}");
    settings->setUserUid("u-1");
    // The profile is kept as a string that happens to hold JSON, so its quotes are escaped in the
    // output. isMuteSound stays false to show that it does not follow isMuteMusic.
    settings->setUserData("{\"name\":\"N\"}");
    settings->setCfgHash("h");
    settings->setMuteMusic(true);
    settings->setLanguage("ru");
    settings->setTutorialSeen(true);
    settings->setAutoRope(false);
    const std::string text = settings->toJsonString();
    EXPECT_EQ(text,
              "{\"userUid\":\"u-1\",\"userData\":\"{\\\"name\\\":\\\"N\\\"}\",\"cfgHash\":\"h\","
              "\"isMuteMusic\":true,"
              "\"isMuteSound\":false,\"language\":\"ru\",\"isTutorialSeen\":true,\"isAutoRope\":false}");
    auto* back = Settings::create();
    back->fromJsonString(text);
    EXPECT_EQ(back->toJsonString(), text);
}

TEST_F(SettingsFileTest, ReadingAppliesPresentMembersAndTurnsAutoRopeOffWhenMissing) {
    struct Case {
        const char* text;
        bool autoRope;
        bool muteMusic;
        const char* language;
    };
    // isAutoRope starts as true and has rules of its own: missing or not a boolean turns it off,
    // null leaves it on. The other members keep their value when missing, null or mistyped, hence
    // "keep". A text that does not parse to an object counts as having no members, so auto rope
    // goes off even where the cut text says true.
    const Case cases[] = {
        {"{\"language\":\"de\"}", false, false, "de"},
        {"{\"isAutoRope\":null}", true, false, "keep"},
        {"{\"isAutoRope\":true,\"isMuteMusic\":\"true\"}", true, false, "keep"},
        {"{\"isAutoRope\":1,\"isMuteMusic\":true,\"language\":null}", false, true, "keep"},
        {"{\"isAutoRope\":true,\"language\":7}", true, false, "keep"},
        {"", false, false, "keep"},
        {"[true]", false, false, "keep"},
        {"{\"isAutoRope\":true", false, false, "keep"},
    };
    for (const Case& c : cases) {
        auto* settings = Settings::create();
        settings->setLanguage("keep");
        settings->fromJsonString(c.text);
        // Names the text of the current case in any failure below.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(settings->isAutoRope(), c.autoRope);
        EXPECT_EQ(settings->isMuteMusic(), c.muteMusic);
        EXPECT_EQ(settings->getLanguage(), c.language);
    }
}

TEST_F(SettingsFileTest, NoFileGivesTheDefaults) {
    SettingsProxy* proxy = startProxy();
    Settings* s = proxy->getSettings();
    // Without a file auto rope stays on, unlike with a file that does not read, which turns it
    // off.
    EXPECT_TRUE(s->isAutoRope());
    EXPECT_FALSE(s->isMuteMusic() || s->isMuteSound() || s->isTutorialSeen());
    EXPECT_EQ(s->getUserUid() + s->getUserData() + s->getCfgHash() + s->getLanguage(), "");
    // Starting with defaults writes nothing; the file appears on the first save.
    EXPECT_FALSE(std::filesystem::exists(SettingsProxy::filePath()));
    proxy->release();
}

TEST_F(SettingsFileTest, SavedFileIsProtectedAndLoadsBack) {
    SettingsProxy* proxy = startProxy();
    proxy->getSettings()->setUserUid("0f9e8d7c6b5a");
    proxy->getSettings()->setLanguage("ru");
    proxy->getSettings()->setAutoRope(false);
    proxy->getSettings()->setMuteSound(true);
    ASSERT_TRUE(proxy->save());
    const std::string json = proxy->getSettings()->toJsonString();

    const std::string content = readFile(dir.path() + "settings.bin");
    EXPECT_EQ(content.find("0f9e8d7c6b5a"), std::string::npos);
    // The two layers are undone by hand, Base64 first and then the cipher with the key from
    // kConfig. This pins the format itself, which a proxy reading its own output would not.
    const auto protectedBytes = engine::Base64::decode(content);
    ASSERT_TRUE(protectedBytes.has_value());
    EXPECT_EQ(engine::Xxtea::decrypt(*protectedBytes, engine::Xxtea::keyFromString("Q1w2-E3r4-T5y6u")), json);
    // Only the file itself is left in the directory: the temporary file was renamed over it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
    proxy->release();

    // A second proxy has its own record, so equal text shows that the values came from the file.
    SettingsProxy* again = startProxy();
    EXPECT_EQ(again->getSettings()->toJsonString(), json);
    again->release();
}

TEST_F(SettingsFileTest, RemovalSaves) {
    SettingsProxy* proxy = startProxy();
    proxy->getSettings()->setTutorialSeen(true);
    // save is not called here: onRemove has to write the change by itself.
    proxy->onRemove();
    proxy->release();
    SettingsProxy* again = startProxy();
    EXPECT_TRUE(again->getSettings()->isTutorialSeen());
    again->release();
}

TEST_F(SettingsFileTest, FilesThatDoNotReadGiveDefaultsWithAutoRopeOff) {
    // Each content fails at a different step: Base64 decoding, an empty file, JSON cut short after
    // correct decryption, and a valid text under another key. The last one says auto rope is on,
    // and that must not get through.
    for (const std::string& content :
         {std::string("not base64 at all"), std::string(""), Utils::xxTeaEncrypt("{\"language\":\"lv\""),
          engine::Base64::encode(engine::Xxtea::encrypt("{\"isAutoRope\":true}",
                                                        engine::Xxtea::keyFromString("other-key-00000")))}) {
        writeFile("settings.bin", content);
        SettingsProxy* proxy = startProxy();
        SCOPED_TRACE(content);
        EXPECT_FALSE(proxy->getSettings()->isAutoRope());
        EXPECT_EQ(proxy->getSettings()->getLanguage(), "");
        proxy->release();
    }
    // This file reads well, and its null leaves auto rope on, so the off state above comes from
    // the failed reading and not from loading a file as such.
    writeFile("settings.bin", Utils::xxTeaEncrypt("{\"language\":\"lv\",\"isAutoRope\":null}"));
    SettingsProxy* proxy = startProxy();
    EXPECT_TRUE(proxy->getSettings()->isAutoRope());
    EXPECT_EQ(proxy->getSettings()->getLanguage(), "lv");
    proxy->release();
}

TEST_F(SettingsFileTest, FailedWriteKeepsThePreviousFile) {
    SettingsProxy* proxy = startProxy();
    proxy->getSettings()->setUserUid("first");
    ASSERT_TRUE(proxy->save());
    const std::string before = readFile(SettingsProxy::filePath());
    // A writable directory below a plain file makes every write fail.
    writeFile("blocker", "x");
    engine::FileUtils::getInstance()->setWritablePath(dir.path() + "blocker/");
    proxy->getSettings()->setUserUid("second");
    EXPECT_FALSE(proxy->save());
    // filePath depends on the writable path, so the path is put back before the old file is
    // compared.
    engine::FileUtils::getInstance()->setWritablePath(dir.path());
    EXPECT_EQ(readFile(SettingsProxy::filePath()), before);
    proxy->release();
}

TEST_F(SettingsFileTest, ValuesOfEarlierVersionsMoveIntoTheFile) {
    auto* stored = engine::StoredSettings::getInstance();
    // The store holds each value encrypted on its own, booleans as the text "true".
    stored->setStringForKey("userUid", Utils::xxTeaEncrypt("old-uid"));
    stored->setStringForKey("userData", Utils::xxTeaEncrypt("{\"money\":5}"));
    stored->setStringForKey("isMuteMusic", Utils::xxTeaEncrypt("true"));
    // This value does not decrypt, so the setting keeps its default of false, yet its key is
    // removed with the others.
    stored->setStringForKey("isMuteSound", "garbage");
    stored->setStringForKey("other", "stays");

    SettingsProxy* proxy = startProxy();
    EXPECT_EQ(proxy->getSettings()->getUserUid(), "old-uid");
    EXPECT_EQ(proxy->getSettings()->getUserData(), "{\"money\":5}");
    EXPECT_TRUE(proxy->getSettings()->isMuteMusic());
    EXPECT_FALSE(proxy->getSettings()->isMuteSound());
    for (const char* key : {"userUid", "userData", "isMuteMusic", "isMuteSound"})
        EXPECT_FALSE(stored->hasKey(key));
    // A key that is not one of the settings is left in the store.
    EXPECT_EQ(stored->getStringForKey("other"), "stays");
    proxy->release();

    // The values are in "settings.bin" now, not only in memory.
    stored->reload();
    // This proxy finds the four keys gone from the store, so the uid has to come from the file.
    SettingsProxy* again = startProxy();
    EXPECT_EQ(again->getSettings()->getUserUid(), "old-uid");
    again->release();
}

TEST_F(SettingsFileTest, NothingMovesWhenTheStoredIdDoesNotDecrypt) {
    auto* stored = engine::StoredSettings::getInstance();
    // The uid decides whether the move happens: when it does not decrypt, the readable isMuteMusic
    // stays behind too, no file is written and the store keeps its keys.
    stored->setStringForKey("userUid", "plain-uid");
    stored->setStringForKey("isMuteMusic", Utils::xxTeaEncrypt("true"));
    SettingsProxy* proxy = startProxy();
    EXPECT_EQ(proxy->getSettings()->getUserUid(), "");
    EXPECT_FALSE(proxy->getSettings()->isMuteMusic());
    EXPECT_TRUE(stored->hasKey("userUid"));
    EXPECT_FALSE(std::filesystem::exists(SettingsProxy::filePath()));
    proxy->release();
}

TEST_F(SettingsFileTest, StoredValuesStayWhenTheFileCannotBeWritten) {
    auto* stored = engine::StoredSettings::getInstance();
    stored->setStringForKey("userUid", Utils::xxTeaEncrypt("precious"));
    // A directory with the file's name stops the settings from being written there.
    std::filesystem::create_directory(dir.path() + "settings.bin");
    SettingsProxy* proxy = startProxy();
    // The values are still used for this run, but the store keeps them because the file does not
    // hold them.
    EXPECT_EQ(proxy->getSettings()->getUserUid(), "precious");
    EXPECT_TRUE(stored->hasKey("userUid"));
    proxy->release();
}

}  // namespace
