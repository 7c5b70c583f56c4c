// The command envelope and the player records: JSON forms, fallbacks and ownership of nested records.
#include <gtest/gtest.h>

#include "engine/base/Ref.h"
#include "engine/base/Values.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/scene/Texture2D.h"
#include "game/online/UserDataProxy.h"
#include "protocol/CmdData.h"
#include "protocol/CommandId.h"
#include "protocol/ErrorCodes.h"
#include "protocol/UserData.h"
#include "protocol/UserTopRatingData.h"
#include "protocol/UserWorldData.h"

namespace {

// Checks how the command envelope and the player records turn into JSON text and back, and who
// keeps nested records alive. A typical test creates a record, reads a text into it and compares
// the getters or the text written again, so member order and omitted members count too. Reading
// works on the existing object, which is why earlier values can survive it. Records from create()
// belong to the shared autorelease pool, which the fixture drains after a test; a record needed
// past an earlier drain has to be retained.
class RecordsTest : public ::testing::Test {
protected:
    void TearDown() override { engine::AutoreleasePool::shared().drain(); }
};

// Left without the closing brace so that a test can add either the brace or a skins member first.
// The empty ids have no member here, while the empty location does.
const char kNewProfile[] =
    "{\"age\":0,\"sex\":false,\"name\":\"New Player\",\"location\":\"\",\"rating\":0,\"money\":0,"
    "\"doubleValue\":false,\"needUpdate\":false,\"skin\":0,\"rings\":[0,0,0,0,0,0,0,0,0,0,0,0,0]";

TEST_F(RecordsTest, NewProfileWritesDefaultsInOrderWithoutEmptyIds) {
    auto* profile = UserData::create();
    // A new profile may start with skins from the installed source; without them the text doesn't
    // depend on the loaded atlases. An empty skins dictionary isn't written.
    profile->getSkins()->removeAllObjects();
    EXPECT_EQ(profile->toJsonText(), std::string(kNewProfile) + "}");
    profile->getSkins()->setObject(engine::Bool::create(true), "0");
    profile->getSkins()->setObject(engine::Bool::create(false), "3");
    EXPECT_EQ(profile->toJsonText(), std::string(kNewProfile) + ",\"skins\":{\"0\":true,\"3\":false}}");
}

TEST_F(RecordsTest, SkinKeysComeFromSkinFrameNames) {
    const std::vector<std::string> frames = {"img/skin_0.png", "img/star.png",   "img/skin_12.png",
                                             "img/skin_",      "img/skin_3.png", "img/skin_0.png",
                                             "ui/skin_4.png"};
    // The key is the text between img/skin_ and .png. The repeated skin_0 gives one key, and a
    // name without a number or from another directory gives none.
    EXPECT_EQ(UserData::skinKeysFromFrames(frames), (std::vector<std::string>{"0", "12", "3"}));
}

TEST_F(RecordsTest, NewProfileHasASkinPerLoadedSkinFrameWithOnlySkinZeroUnlocked) {
    auto* cache = engine::SpriteFrameCache::getInstance();
    auto* texture = engine::Texture2D::createWithPixels(4, 4, std::vector<uint8_t>(64, 255));
    for (const char* name : {"img/skin_2.png", "img/skin_0.png", "img/skin_10.png", "img/back.png"})
        cache->addSpriteFrame(engine::SpriteFrame::create(texture, engine::Rect(0, 0, 4, 4)), name);
    // Without the game's source (the server), the loaded pictures give a new profile no skins.
    UserData::setSkinSource(nullptr);
    EXPECT_EQ(UserData::create()->getSkins()->count(), 0u);
    UserData::setSkinSource(&UserDataProxy::skinsOfLoadedAtlases);
    auto* profile = UserData::create();
    // The profile already holds its own keys, so clearing the cache doesn't change it. A profile
    // created afterwards gets none, which shows that the source is asked at creation.
    cache->removeSpriteFrames();
    // The keys come in text order, so 10 stands before 2.
    EXPECT_EQ(profile->getSkins()->allKeys(), (std::vector<std::string>{"0", "10", "2"}));
    EXPECT_TRUE(profile->getSkinUnlock(0));
    EXPECT_FALSE(profile->getSkinUnlock(2));
    EXPECT_FALSE(profile->getSkinUnlock(10));
    EXPECT_EQ(UserData::create()->getSkins()->count(), 0u);
}

TEST_F(RecordsTest, ProfileRoundTripsEveryMember) {
    const std::string text =
        "{\"age\":31,\"sex\":true,\"name\":\"R\\u00e9my "
        "\\\"R\\\"\",\"location\":\"Riga\",\"objectId\":\"o1\","
        "\"playerId\":\"g7\",\"user_id\":\"u9\",\"updated\":\"2026-12-01T10:00:00.123Z\",\"rating\":1450,"
        "\"money\":-20,\"doubleValue\":true,\"needUpdate\":true,\"skin\":3,\"rings\":[5,0,0,0,0,0,0,0,0,0,0,0,"
        "90],"
        "\"skins\":{\"0\":true,\"3\":true,\"20\":false}}";
    auto* profile = UserData::create();
    // Skins put in by create() would otherwise stay and show up in the text written back. The
    // entries then keep the order they were read in: 0, 3, 20.
    profile->getSkins()->removeAllObjects();
    profile->fromJsonString(text);
    EXPECT_EQ(profile->getName(), "R\xc3\xa9my \"R\"");
    EXPECT_EQ(profile->getRings(12), 90);
    EXPECT_TRUE(profile->getSkinUnlock(3));
    EXPECT_FALSE(profile->getSkinUnlock(20));
    // RapidJSON writes the UTF-8 bytes as they are.
    std::string expected = text;
    expected.replace(expected.find("\\u00e9"), 6, "\xc3\xa9");
    EXPECT_EQ(profile->toJsonText(), expected);
}

TEST_F(RecordsTest, ProfileReadingKeepsWhatIsMissingNullOrMistyped) {
    auto* profile = UserData::create();
    profile->setRings(1, 7);
    profile->setName("Kept");
    profile->setMoney(55);
    profile->setDoubleValue(true);
    // The null and the string in rings keep slots 1 and 3, 1.9 is cut to 1, and the fourteenth
    // number is dropped since there are 13 slots. Numbers are cut toward zero, so -3.9 becomes -3,
    // and 1e20 is held at the largest int.
    profile->fromJsonString(
        "{\"rings\":[3,null,5,\"9\",1.9,0,0,0,0,0,0,0,0,44],\"name\":null,\"money\":\"100\",\"rating\":95500.7,"
        "\"age\":-3.9,\"sex\":\"true\",\"doubleValue\":null,\"skin\":1e20}");
    EXPECT_EQ(profile->getRings(0), 3);
    EXPECT_EQ(profile->getRings(1), 7);
    EXPECT_EQ(profile->getRings(2), 5);
    EXPECT_EQ(profile->getRings(3), 0);
    EXPECT_EQ(profile->getRings(4), 1);
    EXPECT_EQ(profile->getRings()->count(), 13u);
    EXPECT_EQ(profile->getName(), "Kept");
    EXPECT_EQ(profile->getMoney(), 55);
    EXPECT_EQ(profile->getRating(), 95500);
    EXPECT_EQ(profile->getAge(), -3);
    EXPECT_FALSE(profile->getSex());
    EXPECT_TRUE(profile->getDoubleValue());
    EXPECT_EQ(profile->getSkin(), 2147483647);

    // The closing brace is missing, so the text is rejected whole and the money before the break
    // isn't taken.
    profile->fromJsonString("{\"money\":1");
    EXPECT_EQ(profile->getMoney(), 55);
}

TEST_F(RecordsTest, SkinsAreAddedByReadingButNotBySetting) {
    auto* profile = UserData::create();
    profile->getSkins()->removeAllObjects();
    // Setting changes a key the dictionary already has and ignores others. Reading adds keys, and
    // a value that isn't a boolean, such as 1, is added as locked.
    profile->setSkinUnlock(4, true);
    EXPECT_EQ(profile->getSkins()->count(), 0u);
    profile->fromJsonString("{\"skins\":{\"4\":true,\"5\":1}}");
    EXPECT_TRUE(profile->getSkinUnlock(4));
    EXPECT_FALSE(profile->getSkinUnlock(5));
    EXPECT_EQ(profile->getSkins()->count(), 2u);
    profile->setSkinUnlock(4, false);
    EXPECT_FALSE(profile->getSkinUnlock(4));
    EXPECT_FALSE(profile->getSkinUnlock(99));
}

TEST_F(RecordsTest, WorldDataAndRowsWriteTheirDefaults) {
    auto* world = UserWorldData::create();
    EXPECT_EQ(world->toJsonText(), "{\"level\":0,\"time\":180,\"score\":0,\"rating\":0,\"version\":-1}");
    // The nested profile doesn't exist yet, so reading creates one with its defaults and then
    // applies money; that is why the name is New Player.
    world->fromJsonString(
        "{\"time\":95500.7,\"worldDataJson\":\"{}\",\"objectId\":null,\"userData\":{\"money\":3}}");
    EXPECT_EQ(world->getTime(), 95500);
    ASSERT_NE(world->getUserData(), nullptr);
    EXPECT_EQ(world->getUserData()->getMoney(), 3);
    EXPECT_EQ(world->getUserData()->getName(), "New Player");

    auto* row = UserTopRatingData::create();
    EXPECT_EQ(row->toJsonText(), "{\"level\":0,\"time\":180,\"rating\":0,\"place\":0,\"lastPlace\":0}");
    row->fromJsonString("{\"place\":4,\"lastPlace\":9,\"worldDataId\":\"w\",\"userData\":null}");
    EXPECT_EQ(row->getUserData(), nullptr);
    EXPECT_EQ(row->toJsonText(),
              "{\"level\":0,\"time\":180,\"rating\":0,\"place\":4,\"lastPlace\":9,\"worldDataId\":\"w\"}");
}

TEST_F(RecordsTest, EnvelopeWithOnlyAnIdWritesTheProofFields) {
    auto* command = CmdData::create();
    command->setCommand_id(1000);
    // Unlike the ids of a profile, cmdHash, uid and token are written even when empty, while the
    // absent records leave no member.
    EXPECT_EQ(command->toJsonText(), "{\"command_id\":1000,\"cmdHash\":\"\",\"uid\":\"\",\"token\":\"\"}");
    EXPECT_EQ(command->toJsonString()->getString(), command->toJsonText());
}

TEST_F(RecordsTest, EnvelopeRoundTripsEveryRecordInOrder) {
    // The text lists members in the order the writer uses, because it is compared byte for byte
    // afterwards. worldDataJson holds a run as a string, so its quotes stay escaped and it isn't
    // read as a nested object.
    const std::string text =
        "{\"command_id\":2102,\"cmdHash\":\"abcdefgh:key\",\"uid\":\"u\",\"token\":\"t\","
        "\"userWorldData\":{\"level\":2,\"time\":95500,\"score\":3,\"rating\":800,\"version\":1,"
        "\"worldDataJson\":\"{\\\"version\\\":1,\\\"configStamp\\\":[false,false,false]}\",\"objectId\":"
        "\"w1\","
        "\"userData\":{\"age\":0,\"sex\":false,\"name\":\"Opp\",\"location\":\"\",\"rating\":800,\"money\":0,"
        "\"doubleValue\":false,\"needUpdate\":false,\"skin\":2,\"rings\":[0,0,0,0,0,0,0,0,0,0,0,0,0]}},"
        "\"userData\":{\"age\":0,\"sex\":false,\"name\":\"Me\",\"location\":\"\",\"rating\":10,\"money\":5,"
        "\"doubleValue\":false,\"needUpdate\":false,\"skin\":0,\"rings\":[1,0,0,0,0,0,0,0,0,0,0,0,0]},"
        "\"errorCode\":{\"error_mesage\":\"busy\",\"error_id\":7},"
        "\"topRatingData\":[{\"level\":1,\"time\":180,\"rating\":5,\"place\":1,\"lastPlace\":2},"
        "{\"level\":1,\"time\":170,\"rating\":4,\"place\":2,\"lastPlace\":1,\"worldDataId\":\"x\"}]}";
    auto* command = CmdData::create();
    command->fromJsonString(text);
    EXPECT_EQ(command->getErrorCode()->getErrorMessage(), "busy");
    EXPECT_EQ(command->getTopRatingData()->count(), 2u);
    EXPECT_EQ(command->toJsonText(), text);
}

TEST_F(RecordsTest, EnvelopeReadingFallbacks) {
    auto* command = CmdData::create();
    command->setToken("keep");
    // A wrong type leaves the token as it was, whereas null or a non-object for a record leaves
    // the pointer null. In the new error record the numeric message is ignored and 3.9 is cut to
    // 3.
    command->fromJsonString(
        "{\"command_id\":1103.0,\"token\":5,\"uid\":null,\"userData\":null,\"userWorldData\":[1],"
        "\"errorCode\":{\"error_id\":3.9,\"error_mesage\":4},\"topRatingData\":[null,{\"place\":3},null,7]}");
    EXPECT_EQ(command->getCommand_id(), 1103);
    EXPECT_EQ(command->getToken(), "keep");
    EXPECT_EQ(command->getUserData(), nullptr);
    EXPECT_EQ(command->getWorldData(), nullptr);
    ASSERT_NE(command->getErrorCode(), nullptr);
    EXPECT_EQ(command->getErrorCode()->getErrorId(), 3);
    EXPECT_EQ(command->getErrorCode()->getErrorMessage(), "");
    // Every non-null element becomes a row; a non-object one is a default row.
    ASSERT_EQ(command->getTopRatingData()->count(), 2u);
    // Null elements leave no gap: the row with place 3 was the second element and is now at index
    // 0.
    EXPECT_EQ(command->getTopRatingData()->at<UserTopRatingData>(0)->getPlace(), 3);

    command->fromJsonString("{\"command_id\":1999,");
    EXPECT_EQ(command->getCommand_id(), 1103);
    command->fromJsonString("{\"command_id\":null}");
    EXPECT_EQ(command->getCommand_id(), 1103);
}

TEST_F(RecordsTest, ReadingFillsExistingNestedRecordsInPlace) {
    auto* command = CmdData::create();
    auto* profile = UserData::create();
    profile->setName("Local");
    profile->setMoney(9);
    command->setUserData(profile);
    // The profile is updated, not replaced, so pointers to it stay valid and members missing in
    // the text, such as the name, survive.
    command->fromJsonString("{\"userData\":{\"money\":12}}");
    EXPECT_EQ(command->getUserData(), profile);
    EXPECT_EQ(profile->getName(), "Local");
    EXPECT_EQ(profile->getMoney(), 12);
}

TEST_F(RecordsTest, SettersKeepTheRecordAliveAcrossReplacement) {
    auto* command = CmdData::create();
    // The drain below drops the pool's reference, so the envelope needs one from the test to
    // survive it.
    command->retain();
    auto* world = UserWorldData::create();
    command->setWorldData(world);
    engine::AutoreleasePool::shared().drain();
    // Only the envelope holds the record now; setting it again must not free it.
    command->setWorldData(world);
    // One means that the second set neither added a reference nor lost the one held.
    EXPECT_EQ(world->getReferenceCount(), 1u);
    EXPECT_EQ(command->getWorldData()->getLevel(), 0);
    command->release();
}

// The game names a command's notification by its id; a name that is not the id's decimal text would send
// or answer the wrong command.
TEST(CommandIdTest, EachNotificationNameIsTheDecimalId) {
    // The ids are listed by hand, so a new command is checked here once it is added to this list.
    for (CommandId id : {CommandId::GetAll, CommandId::GoToPvp, CommandId::SendWorldData, CommandId::TopData,
                         CommandId::UpdateUserData, CommandId::UpdateUserName, CommandId::UserConnected,
                         CommandId::MatchFound, CommandId::NameExists})
        EXPECT_EQ(notificationName(id), std::to_string(wireId(id)));
}

}  // namespace
