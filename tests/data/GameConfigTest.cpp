// The game's configuration file and the key it gives protected data.
#include <gtest/gtest.h>

#include <regex>

#include "engine/io/Xxtea.h"
#include "game/online/GameConfig.h"
#include "game/util/Utils.h"

namespace {

// Checks how a configuration is read from JSON and that its shared key becomes the one
// Utils::xxTeaEncrypt uses, an effect that reaches beyond the object. A text that parses to an
// object replaces the earlier values, and a member that is missing or mistyped becomes empty. A
// text that does not leaves the values as they were.
TEST(GameConfig, ReadsEveryValueAndKeysProtectedData) {
    GameConfig config;
    ASSERT_TRUE(config.loadFromText(
        "{\"serverHost\":\"h\",\"applicationId\":\"a\",\"secretKey\":\"s\",\"sharedKey\":\"ABCDEFGHIJKLMNO\","
        "\"pluginKey\":\"pk\",\"pluginSecret\":\"ps\",\"extra\":1}"));
    EXPECT_EQ(config.getServerHost() + config.getApplicationId() + config.getSecretKey() +
                  config.getPluginKey() + config.getPluginSecret(),
              "haspkps");
    EXPECT_EQ(config.getSharedKey(), "ABCDEFGHIJKLMNO");
    // This is the Base64 form of the 12 bytes that XXTEA gives for "hello" under the key just
    // loaded, so it shows that the key reached Utils.
    EXPECT_EQ(Utils::xxTeaEncrypt("hello"), "q/ODtGcmOt8T1Nud");

    ASSERT_TRUE(config.loadFromText("{\"serverHost\":\"other\",\"sharedKey\":5}"));
    EXPECT_EQ(config.getServerHost(), "other");
    EXPECT_EQ(config.getApplicationId(), "");
    EXPECT_EQ(config.getSharedKey(), "");
    // An empty key never replaces the one protected data is under.
    EXPECT_EQ(Utils::xxTeaEncrypt("hello"), "q/ODtGcmOt8T1Nud");

    // Nothing, an array, a cut object and a bare string are all refused, and the host from the
    // last good text stays.
    for (const char* bad : {"", "[]", "{\"serverHost\":", "\"text\""}) {
        EXPECT_FALSE(config.loadFromText(bad)) << bad;
        EXPECT_EQ(config.getServerHost(), "other");
    }
    EXPECT_FALSE(config.loadFromFile("/nonexistent/config.json"));
}

TEST(GameConfig, PackagedFileHasValuesOfTheExpectedForms) {
    GameConfig config;
    ASSERT_TRUE(config.loadFromFile(PENDULA_SOURCE_CONFIG));
    const std::regex guid("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
    EXPECT_TRUE(std::regex_match(config.getApplicationId(), guid));
    EXPECT_TRUE(std::regex_match(config.getSecretKey(), guid));
    // Both have the same form, so one value pasted into both places would pass the two checks
    // above.
    EXPECT_NE(config.getApplicationId(), config.getSecretKey());
    EXPECT_TRUE(std::regex_match(config.getSharedKey(), std::regex("[A-Za-z0-9-]{15}")));
    EXPECT_FALSE(config.getServerHost().empty());
    EXPECT_FALSE(config.getPluginKey().empty());
    EXPECT_FALSE(config.getPluginSecret().empty());
}

}  // namespace
