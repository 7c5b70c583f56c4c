// pendula-tool's data subcommands on files the library wrote, and on files that are not such files.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "engine/base/Ref.h"
#include "engine/io/FileUtils.h"
#include "game/match/LevelDataProxy.h"
#include "game/online/GameConfig.h"
#include "game/online/Settings.h"
#include "game/online/SettingsProxy.h"
#include "game/util/Utils.h"
#include "protocol/CmdData.h"
#include "protocol/StampData.h"
#include "protocol/UserWorldData.h"
#include "tests/data/TempDirectory.h"

namespace {

// What one run of the tool left behind. The code is the exit status, or -1 when the process did
// not exit normally, for instance when a signal ended it.
struct Result {
    int code;
    std::string out;
    std::string err;
};

// The test's directory is both the game's writable path and the place of the redirected streams,
// so what the proxies save in this process lies where the tool is pointed.
class ToolTest : public ::testing::Test {
protected:
    // The configuration loaded into this process is the one `config()` hands to the tool, so both
    // sides read and write settings under the same values.
    void SetUp() override {
        ASSERT_TRUE(GameConfig::shared().loadFromFile(PENDULA_SOURCE_CONFIG));
        engine::FileUtils::getInstance()->setWritablePath(dir.path());
    }
    // `dir` is destroyed only after this runs, so the path is reset first and the shared
    // `FileUtils` does not keep pointing at a removed directory. No main loop runs here, so the
    // pool has to be drained by hand.
    void TearDown() override {
        engine::FileUtils::getInstance()->setWritablePath("");
        engine::AutoreleasePool::shared().drain();
    }

    // Runs pendula-tool with `args` (shell words), feeding `input` on standard input.
    Result tool(const std::string& args, const std::string& input = "") {
        // Each call reuses these three names and overwrites them. Earlier results stay valid
        // because `Result` holds copies of the text.
        const std::string in = dir.path() + "stdin", out = dir.path() + "stdout", err = dir.path() + "stderr";
        // The unnamed stream is destroyed at the end of the statement, which flushes and closes
        // the file before the shell opens it.
        std::ofstream(in, std::ios::binary) << input;
        // Only the tool and the stream paths are quoted here. `args` reaches the shell as written,
        // so callers quote their own paths.
        const std::string command =
            std::string("'") + PENDULA_TOOL + "' " + args + " <'" + in + "' >'" + out + "' 2>'" + err + "'";
        const int status = std::system(command.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read(out), read(err)};
    }
    // A file that cannot be opened reads as an empty string, without an error.
    static std::string read(const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }
    // Starts with a space so that it can follow a quoted path directly.
    std::string config() const { return std::string(" --config '") + PENDULA_SOURCE_CONFIG + "'"; }
    std::string junkFile() {
        const std::string path = dir.path() + "junk.bin";
        std::ofstream(path, std::ios::binary) << "this is not any of our files\n";
        return path;
    }

    TempDirectory dir;
};

TEST_F(ToolTest, SettingsShowPrintsWhatTheGameSavedAndWriteMakesAFileTheGameLoads) {
    auto* proxy = new SettingsProxy();
    proxy->getSettings()->setUserUid("uid-42");
    proxy->getSettings()->setLanguage("lv");
    ASSERT_TRUE(proxy->save());
    Result shown = tool("settings show '" + SettingsProxy::filePath() + "'" + config());
    EXPECT_EQ(shown.code, 0) << shown.err;
    EXPECT_EQ(shown.out, proxy->getSettings()->toJsonString() + "\n");

    // Compared as text after the reload, so the key order and the missing spaces must match what
    // `toJsonString` produces.
    const std::string json =
        "{\"userUid\":\"new\",\"userData\":\"\",\"cfgHash\":\"\",\"isMuteMusic\":true,\"isMuteSound\":false,"
        "\"language\":\"de\",\"isTutorialSeen\":true,\"isAutoRope\":false}";
    Result written = tool("settings write '" + SettingsProxy::filePath() + "'" + config(), json);
    EXPECT_EQ(written.code, 0) << written.err;
    // Loading into the same proxy replaces "uid-42" and "lv", so the comparison passes only if the
    // tool's file was really read.
    proxy->load();
    EXPECT_EQ(proxy->getSettings()->toJsonString(), json);

    Result bad = tool("settings show '" + junkFile() + "'" + config());
    // Refused data or files give exit code 1, and a wrong command line gives 2, as with the
    // missing file name and the `--config` without a value below.
    EXPECT_EQ(bad.code, 1);
    EXPECT_NE(bad.err.find("is not a settings file"), std::string::npos) << bad.err;
    EXPECT_EQ(tool("settings write '" + SettingsProxy::filePath() + "'" + config(), "[1]").code, 1);
    EXPECT_EQ(tool("settings show '" + dir.path() + "none.bin'" + config()).code, 1);
    EXPECT_EQ(tool("settings show" + config()).code, 2);
    EXPECT_EQ(tool("settings show x --config").code, 2);
}

TEST_F(ToolTest, RunCommandsReadAndWriteLocalRunFiles) {
    auto* proxy = new LevelDataProxy();
    auto* run = StampData::create();
    run->addConfigStamp(true, false, true);
    // The state stamps run from 0.1 s to 2.0 s. The last stamp of the run is the star at 2.5 s,
    // which gives the duration of 2.500 s expected below.
    for (int i = 1; i <= 20; ++i)
        run->addStateStamp(0.1f * float(i), b2Vec2(float(i), 1.0f), b2Vec2(0.5f, 0), 0.0f);
    run->addRopeStamp(0.5f, b2Vec2(1, 2), b2Vec2(3, 4));
    // The release height in `y` makes this stamp a release instead of a shot, hence "1 shots, 1
    // releases".
    run->addRopeStamp(0.9f, b2Vec2(0, StampData::kReleaseY), b2Vec2(0, 0));
    run->addStarStamp(1.5f, StampData::StarStamp::Created, "star_1_A");
    run->addStarStamp(2.5f, StampData::StarStamp::Scored, "0");
    ASSERT_TRUE(proxy->saveLocalStampData(run, 2));
    const std::string file = "'" + LevelDataProxy::localFilePath(2) + "'";

    Result unpacked = tool("run unpack " + file);
    EXPECT_EQ(unpacked.code, 0) << unpacked.err;
    EXPECT_EQ(unpacked.out, run->toJsonText() + "\n");

    Result stats = tool("run stats " + file);
    EXPECT_EQ(stats.code, 0) << stats.err;
    for (const char* line : {"state stamps 20\n", "rope stamps 2 (1 shots, 1 releases)\n",
                             "star stamps 2 (1 created, 0 grabbed, 1 scored, 0 unknown)\n",
                             "duration 2.500 s\n", "config magnet=true funnel=false catapult=true\n"})
        EXPECT_NE(stats.out.find(line), std::string::npos) << line << stats.out;

    Result mirrored = tool("run mirror", run->toJsonText());
    EXPECT_EQ(mirrored.code, 0);
    // Changes `run` in place, so the pack and reload below work on the mirrored run.
    run->invert();
    EXPECT_EQ(mirrored.out, run->toJsonText() + "\n");

    // The name must be the one the proxy looks up for level 5, since `setLocalEnemyStampData` gets
    // only the number.
    const std::string packedPath = dir.path() + "stamp_5.txt";
    EXPECT_EQ(tool("run pack '" + packedPath + "'", run->toJsonText()).code, 0);
    proxy->setLocalEnemyStampData(5);
    ASSERT_NE(proxy->getEnemyStampData(), nullptr);
    EXPECT_EQ(proxy->getEnemyStampData()->toJsonText(), run->toJsonText());
}

TEST_F(ToolTest, RunCommandsRefuseFilesThatAreNotRuns) {
    const std::string notJson = dir.path() + "stamp_9.txt";
    // Inflates properly but holds no JSON, so it passes the step that stops the junk file and
    // reaches the next check.
    std::ofstream(notJson, std::ios::binary) << Utils::compress_string("plain words", 9);
    struct Case {
        std::string args;
        std::string input;
        int code;
        const char* message;
    };
    const Case cases[] = {
        {"run unpack '" + junkFile() + "'", "", 1, "does not inflate"},
        {"run unpack '" + notJson + "'", "", 1, "not run JSON"},
        {"run stats '" + junkFile() + "'", "", 1, "is not a run file"},
        {"run unpack '" + dir.path() + "missing.txt'", "", 1, "cannot read"},
        {"run mirror", "{\"version\":", 1, "not a JSON object"},
        {"run pack '" + dir.path() + "x.txt'", "nope", 1, "not a JSON object"},
        {"run", "", 2, "missing action"},
        {"run unpack", "", 2, "one FILE"},
        {"run mirror extra", "", 2, "takes no file"},
        {"run spin x", "", 2, "unknown action"},
    };
    for (const Case& c : cases) {
        Result result = tool(c.args, c.input);
        EXPECT_EQ(result.code, c.code) << c.args;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << c.args << ": " << result.err;
    }
    // The same junk file gives code 1 without `--help`, so the flag has to win before the file is
    // judged.
    EXPECT_EQ(tool("run stats '" + junkFile() + "' --help").code, 0);
}

TEST_F(ToolTest, EnvelopeBytesAreWhatTheChannelCarries) {
    auto* envelope = CmdData::create();
    envelope->setCommand_id(1102);
    envelope->setCmdHash("abcdefgh:key");
    auto* world = UserWorldData::create();
    world->setLevel(1);
    world->setWorldDataJson("{\"version\":1,\"configStamp\":[false,false,false]}");
    envelope->setWorldData(world);

    Result packed = tool("envelope pack", envelope->toJsonText());
    EXPECT_EQ(packed.code, 0) << packed.err;
    // Compares the inflated text and not the packed bytes, so the tool may compress differently
    // from this test.
    EXPECT_EQ(Utils::decompress_string(packed.out.data(), packed.out.size()), envelope->toJsonText());

    const std::string bytes = Utils::compress_string(envelope->toJsonText(), 9);
    Result unpacked = tool("envelope unpack", bytes);
    EXPECT_EQ(unpacked.code, 0) << unpacked.err;
    EXPECT_EQ(unpacked.out, envelope->toJsonText() + "\n");

    EXPECT_EQ(tool("envelope unpack", "not compressed").code, 1);
    // The packed "[]" inflates and is valid JSON, so it is refused for not being an envelope
    // object.
    EXPECT_EQ(tool("envelope unpack", Utils::compress_string("[]", 9)).code, 1);
    EXPECT_EQ(tool("envelope pack", "{").code, 1);
    EXPECT_EQ(tool("envelope").code, 2);
    EXPECT_EQ(tool("envelope seal").code, 2);
}

}  // namespace
