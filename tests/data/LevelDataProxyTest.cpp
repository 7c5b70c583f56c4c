// The opponent holder and the local run files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/io/FileUtils.h"
#include "game/match/LevelDataProxy.h"
#include "game/util/Utils.h"
#include "protocol/StampData.h"
#include "protocol/UserWorldData.h"
#include "tests/data/TempDirectory.h"

namespace {

// Checks how the proxy holds an opponent's run and world record and how it chooses a level's run
// from disk. The fixture points the FileUtils singleton at a fresh temporary directory, so the run
// files a test writes are its own. A test builds a run, saves it under a level number, loads it
// with setLocalEnemyStampData and compares JSON texts, since the loaded run is another object.
// Tests with shipped runs also set the search paths and empty them at the end, because that state
// outlives the test.
class LevelDataProxyTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::FileUtils::getInstance()->setWritablePath(dir.path());
        proxy = new LevelDataProxy();
        proxy->retain();
    }
    void TearDown() override {
        proxy->release();
        engine::FileUtils::getInstance()->setWritablePath("");
        engine::AutoreleasePool::shared().drain();
    }
    std::string readFile(const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }

    TempDirectory dir;
    LevelDataProxy* proxy = nullptr;
};

// Fifty states 0.1 s apart move x from 0 to 24.5 at y 3, and invert() then negates the x values.
// There is one Grabbed star and no Scored one, so the run counts as unfinished and finishMs gives
// -1 for it.
StampData* sampleRun() {
    auto* run = StampData::create();
    run->addConfigStamp(false, true, false);
    for (int i = 0; i < 50; ++i)
        run->addStateStamp(0.1f * float(i), b2Vec2(0.5f * float(i), 3.0f), b2Vec2(1.0f, -2.0f), 0.25f);
    run->addStarStamp(4.0f, StampData::StarStamp::Grabbed, "star_1_A");
    run->invert();
    return run;
}

TEST_F(LevelDataProxyTest, LocalRunFileIsTheCompressedRunTextAndReadsBackExactly) {
    StampData* run = sampleRun();
    proxy->setEnemyStampData(run);
    ASSERT_TRUE(proxy->saveLocalStampData(run, 2));
    EXPECT_EQ(LevelDataProxy::localFilePath(2), dir.path() + "stamp_2.txt");

    const std::string packed = readFile(dir.path() + "stamp_2.txt");
    EXPECT_EQ(packed.substr(0, 2), "\x78\xda");  // zlib at the best compression level
    EXPECT_EQ(Utils::decompress_string(packed.data(), packed.size()), run->toJsonText());

    proxy->removeEnemyStampData();
    EXPECT_EQ(proxy->getEnemyStampData(), nullptr);
    // The file now has to supply the run, as the held one was dropped. An unfinished run is still
    // loaded here, because the level has no shipped beginner run to take its place.
    proxy->setLocalEnemyStampData(2);
    ASSERT_NE(proxy->getEnemyStampData(), nullptr);
    EXPECT_NE(proxy->getEnemyStampData(), run);
    EXPECT_EQ(proxy->getEnemyStampData()->toJsonText(), run->toJsonText());
    // The B was set by invert() before saving. A further mirroring on load would leave this name
    // as it is, but it would change the x signs and fail the text comparison above.
    EXPECT_EQ(proxy->getEnemyStampData()->getStarStamps()[0].name, "star_1_B");
}

TEST_F(LevelDataProxyTest, LevelWithoutAFileLeavesTheHeldRunAlone) {
    proxy->setLocalEnemyStampData(0);
    EXPECT_EQ(proxy->getEnemyStampData(), nullptr);
    StampData* run = sampleRun();
    proxy->setEnemyStampData(run);
    proxy->setLocalEnemyStampData(7);
    EXPECT_EQ(proxy->getEnemyStampData(), run);
}

TEST_F(LevelDataProxyTest, TrainingWithoutAnOwnRunRacesTheShippedBeginnerRun) {
    // A package with the beginner run of level 3 (plain JSON, as the server's seed run).
    TempDirectory package;
    std::filesystem::create_directories(package.path() + "opponents");
    StampData* beginner = sampleRun();
    std::ofstream(package.path() + LevelDataProxy::beginnerRunFile(3)) << beginner->toJsonText();
    engine::FileUtils::getInstance()->setSearchPaths({package.path()});

    proxy->setLocalEnemyStampData(3);
    ASSERT_NE(proxy->getEnemyStampData(), nullptr);
    EXPECT_EQ(proxy->getEnemyStampData()->toJsonText(), beginner->toJsonText());
    EXPECT_TRUE(proxy->isEnemyBeginnerRun());
    // A run of one's own that never reached 3 points is no best to race: still the beginner's.
    StampData* own = sampleRun();
    own->addStarStamp(9.0f, StampData::StarStamp::Scored, "0");
    // saveLocalStampData writes without asking whether the run is finished or better; keepIfBest
    // is the one that compares. So an unfinished file does exist here and is passed over when the
    // run is chosen.
    ASSERT_TRUE(proxy->saveLocalStampData(own, 3));
    proxy->setLocalEnemyStampData(3);
    EXPECT_TRUE(proxy->isEnemyBeginnerRun());
    // Once the level has a finished run of one's own, that one is raced.
    own->addStarStamp(20.0f, StampData::StarStamp::Scored, "0");
    own->addStarStamp(31.5f, StampData::StarStamp::Scored, "0");
    ASSERT_TRUE(proxy->saveLocalStampData(own, 3));
    proxy->setLocalEnemyStampData(3);
    EXPECT_EQ(proxy->getEnemyStampData()->toJsonText(), own->toJsonText());
    EXPECT_FALSE(proxy->isEnemyBeginnerRun());
    // A level the package has no run for keeps what is held.
    proxy->setLocalEnemyStampData(4);
    EXPECT_EQ(proxy->getEnemyStampData()->toJsonText(), own->toJsonText());
    engine::FileUtils::getInstance()->setSearchPaths({});
}

TEST_F(LevelDataProxyTest, TrainingRacesTheShippedBeginnersRunsInTurn) {
    TempDirectory package;
    std::filesystem::create_directories(package.path() + "opponents");
    std::vector<std::string> runs;
    for (int i = 0; i < 3; ++i) {
        StampData* beginner = sampleRun();
        // The scoring times 10, 20 and 30 s make the three texts differ, so the comparison below
        // can tell which run was picked.
        beginner->addStarStamp(10.0f * float(i + 1), StampData::StarStamp::Scored, "0");
        runs.push_back(beginner->toJsonText());
        std::ofstream(package.path() + LevelDataProxy::beginnerRunFile(5, i)) << runs.back();
    }
    EXPECT_EQ(LevelDataProxy::beginnerRunFile(5, 0), "opponents/beginner_5.json");
    EXPECT_EQ(LevelDataProxy::beginnerRunFile(5, 2), "opponents/beginner_5_3.json");
    engine::FileUtils::getInstance()->setSearchPaths({package.path()});
    // Seven loads over three runs give 0, 1, 2, 0, 1, 2, 0, which shows the wrap twice. The turn
    // starts at the first run because the proxy is new for this test.
    for (int match = 0; match < 7; ++match) {
        proxy->setLocalEnemyStampData(5);
        ASSERT_NE(proxy->getEnemyStampData(), nullptr);
        EXPECT_EQ(proxy->getEnemyStampData()->toJsonText(), runs[static_cast<size_t>(match % 3)]) << match;
        EXPECT_TRUE(proxy->isEnemyBeginnerRun());
    }
    engine::FileUtils::getInstance()->setSearchPaths({});
}

// A run that reached 3 points (at the time of its third scoring stamp).
StampData* finishedRun(float seconds) {
    StampData* run = sampleRun();
    // For 80 s the points fall at 24, 48 and 80 s; the third one is the finish.
    for (float at : {seconds * 0.3f, seconds * 0.6f, seconds}) run->addStarStamp(at, StampData::StarStamp::Scored, "B");
    return run;
}

TEST_F(LevelDataProxyTest, TheLocalRunIsThePersonalBest) {
    struct Case {
        const char* what;
        float kept;   // finish of the run in the file, seconds; 0 no file, -1 a run that never finished
        float added;  // finish of the new run; -1 never finished
        bool replaces;
    };
    const Case cases[] = {
        {"a first finish", 0, 79.468f, true},      {"a first run that never finished", 0, -1, false},
        {"a faster finish", 80.0f, 79.468f, true}, {"a slower finish", 79.468f, 80.0f, false},
        {"as fast", 79.468f, 79.468f, false},      {"a finish after an unfinished run", -1, 120.0f, true},
        {"an unfinished run after a finish", 60.0f, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share level 4, so the file of the case before must go first; removing a
        // missing file is no error.
        std::filesystem::remove(LevelDataProxy::localFilePath(4));
        StampData* before = c.kept > 0 ? finishedRun(c.kept) : sampleRun();
        if (c.kept != 0) ASSERT_TRUE(proxy->saveLocalStampData(before, 4));
        StampData* run = c.added > 0 ? finishedRun(c.added) : sampleRun();
        // A new run replaces the file when it finished and the file has no finish or a later one.
        // Equal times keep the old file, and an unfinished run isn't stored even where there is no
        // file.
        EXPECT_EQ(proxy->keepIfBest(run, 4), c.replaces);
        StampData* file = LevelDataProxy::readLocalRun(4);
        if (c.replaces)
            EXPECT_EQ(file->toJsonText(), run->toJsonText());
        else if (c.kept != 0)
            EXPECT_EQ(file->toJsonText(), before->toJsonText());
        else
            EXPECT_EQ(file, nullptr);
    }
    EXPECT_EQ(LevelDataProxy::finishMs(finishedRun(79.468f)), 79468);
    EXPECT_EQ(LevelDataProxy::finishMs(sampleRun()), -1);
    EXPECT_EQ(LevelDataProxy::finishMs(nullptr), -1);
}

TEST_F(LevelDataProxyTest, DamagedFilesGiveAnEmptyOrPartialRun) {
    StampData* run = sampleRun();
    ASSERT_TRUE(proxy->saveLocalStampData(run, 1));
    const std::string packed = readFile(LevelDataProxy::localFilePath(1));

    // A file that exists but can't be unpacked still replaces the held run, with an empty one of
    // version -1. A missing file, with no shipped run either, leaves the held run alone.
    std::ofstream(LevelDataProxy::localFilePath(1), std::ios::binary) << "{\"version\":1} is not compressed";
    proxy->setLocalEnemyStampData(1);
    ASSERT_NE(proxy->getEnemyStampData(), nullptr);
    EXPECT_EQ(proxy->getEnemyStampData()->getVersion(), -1);
    EXPECT_TRUE(proxy->getEnemyStampData()->getStateStamps().empty());

    // The cut takes the 4-byte zlib checksum and the last 4 bytes of the compressed data. The load
    // must then give a run without states, not some of the 50.
    std::ofstream(LevelDataProxy::localFilePath(1), std::ios::binary) << packed.substr(0, packed.size() - 8);
    proxy->setLocalEnemyStampData(1);
    EXPECT_TRUE(proxy->getEnemyStampData()->getStateStamps().empty());
}

TEST_F(LevelDataProxyTest, SavingReplacesTheFileWhole) {
    StampData* run = sampleRun();
    ASSERT_TRUE(proxy->saveLocalStampData(run, 3));
    auto* shorter = StampData::create();
    ASSERT_TRUE(proxy->saveLocalStampData(shorter, 3));
    const std::string packed = readFile(LevelDataProxy::localFilePath(3));
    EXPECT_EQ(Utils::decompress_string(packed.data(), packed.size()), shorter->toJsonText());
    // A plain file named blocker stands where the writable directory should be, so no file can be
    // opened below it and saving has to report false.
    std::ofstream(dir.path() + "blocker") << "x";
    engine::FileUtils::getInstance()->setWritablePath(dir.path() + "blocker/");
    EXPECT_FALSE(proxy->saveLocalStampData(run, 3));
    EXPECT_FALSE(proxy->saveLocalStampData(nullptr, 3));
}

TEST_F(LevelDataProxyTest, HeldRecordsAreRetainedAndReleased) {
    auto* world = UserWorldData::create();
    proxy->setEnemyWorldData(world);
    // Draining takes away the reference from create(), leaving the proxy's as the last one.
    engine::AutoreleasePool::shared().drain();
    // Setting the same record again must not let its count reach zero in between, or the proxy
    // would keep a pointer to a freed object.
    proxy->setEnemyWorldData(world);
    EXPECT_EQ(world->getReferenceCount(), 1u);
    EXPECT_EQ(proxy->getEnemyWorldData(), world);
    proxy->setEnemyWorldData(nullptr);
    EXPECT_EQ(proxy->getEnemyWorldData(), nullptr);
}

}  // namespace
