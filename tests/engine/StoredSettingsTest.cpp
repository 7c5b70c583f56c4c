/*
 * Checks a store of string settings that lives in a file under the writable path. Setting or
 * deleting a value writes the file at once, and reload() replaces what is in memory with what the
 * file holds, so the tests use it to stand for a restart. flush() reports whether the values are
 * on disk and tries again after a failed write.
 */
#include <gtest/gtest.h>

#include "TempDir.h"
#include "engine/io/FileUtils.h"
#include "engine/io/StoredSettings.h"

using namespace engine;

namespace {

// The settings object is a singleton that outlives each test, so every test gets its own
// directory. The path must be set before reload(), which reads from it. TearDown runs before dir
// is destroyed, so the path has already moved away when the directory is removed.
class StoredSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        FileUtils::getInstance()->setWritablePath(dir.path());
        settings = StoredSettings::getInstance();
        settings->reload();
    }
    void TearDown() override {
        FileUtils::getInstance()->setWritablePath("");
        settings->reload();
    }

    TempDir dir;
    StoredSettings* settings = nullptr;
};

}  // namespace

TEST_F(StoredSettingsTest, ValuesPersistAcrossLoadsAndDeletionsToo) {
    EXPECT_EQ(settings->getStringForKey("userUid", "none"), "none");
    settings->setStringForKey("userUid", "c2VjcmV0");
    settings->setStringForKey("isMuteMusic", "true");
    settings->setStringForKey("empty", "");
    settings->reload();  // what a new process would read
    EXPECT_EQ(settings->getStringForKey("userUid"), "c2VjcmV0");
    EXPECT_EQ(settings->getStringForKey("isMuteMusic"), "true");
    EXPECT_TRUE(settings->hasKey("empty"));
    // A key that is present gives its stored value; the fallback is only for missing keys.
    EXPECT_EQ(settings->getStringForKey("empty", "fallback"), "");

    settings->deleteValueForKey("userUid");
    // Deleting a key that was never set does nothing and leaves the other values alone.
    settings->deleteValueForKey("never there");
    settings->reload();
    EXPECT_FALSE(settings->hasKey("userUid"));
    EXPECT_EQ(settings->getStringForKey("isMuteMusic"), "true");
    EXPECT_TRUE(settings->flush());
}

TEST_F(StoredSettingsTest, TheFileIsAValueMapOfStrings) {
    settings->setStringForKey("a", "1");
    // Read without a flush() first, which shows that the setter itself wrote the file.
    ValueMap onDisk = FileUtils::getInstance()->getValueMapFromFile(settings->getFilePath());
    EXPECT_EQ(onDisk, (ValueMap{{"a", Value("1")}}));

    // Entries that are not strings (written by hand) are ignored, not misread.
    ASSERT_TRUE(FileUtils::getInstance()->writeValueMapToFile({{"s", Value("text")}, {"n", Value(5)}},
                                                              settings->getFilePath()));
    settings->reload();
    EXPECT_EQ(settings->getStringForKey("s"), "text");
    EXPECT_FALSE(settings->hasKey("n"));
}

TEST_F(StoredSettingsTest, AFailedWriteIsRetriedByFlush) {
    FileUtils::getInstance()->setWritablePath(dir / "gone/now");
    std::string blocked = dir / "gone";
    // A plain file where the directory should be: writes cannot succeed.
    FileUtils::getInstance()->writeStringToFile("", blocked);
    settings->setStringForKey("k", "v");
    EXPECT_FALSE(settings->flush());
    EXPECT_EQ(settings->getStringForKey("k"), "v") << "the value stays in memory";
    FileUtils::getInstance()->removeFile(blocked);
    EXPECT_TRUE(settings->flush());
    // Drops the copy in memory, so the value checked next can only come from the retried write.
    settings->reload();
    EXPECT_EQ(settings->getStringForKey("k"), "v");
}
