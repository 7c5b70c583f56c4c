// The launch with the real package: the plug-in kit started from the configuration, every proxy of the
// start-up registered, and content downloaded by an earlier run in use by the first screens.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <zlib.h>

#include "engine/app/Director.h"
#include "engine/base/Log.h"
#include "engine/io/FileUtils.h"
#include "engine/platform/PluginKit.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/SpriteFrameCache.h"
#include "game/core/Facade.h"
#include "game/launch/GameApp.h"
#include "game/level/GameLayer.h"
#include "game/level/Input.h"
#include "game/match/StampWorker.h"
#include "game/online/AppServiceWrapper.h"
#include "game/online/GameConfig.h"
#include "game/platform/ResourcesProxy.h"
#include "game/text/TextUtil.h"
#include "tests/data/TempDirectory.h"

namespace {

namespace fs = std::filesystem;

// Runs the real launch against the shipped package, with a temporary folder as the writable path.
// A test that needs downloaded content calls `download` before `launch`, because the start-up
// installs what it finds there. Much of the state is in process-wide singletons, so SetUp and
// TearDown both reset the paths.
class StartUp : public ::testing::Test {
protected:
    void SetUp() override {
        // Fixes the language to English whatever the machine uses, since the text test edits the
        // English table and expects English words. The last argument replaces a value already set.
        setenv("LC_ALL", "en_US.UTF-8", 1);
        engine::FileUtils* files = engine::FileUtils::getInstance();
        files->setWritablePath(dir.path());
        files->setSearchPaths({});
        files->setOverlayRoot("");
        // Points the service at a port on this machine, so a launch does not contact the real
        // server. It is an assertion so that no test launches if the override is refused.
        ASSERT_TRUE(AppServiceWrapper::setServerOverride("127.0.0.1:1"));
    }
    void TearDown() override {
        Facade::destroyInstance();
        TextUtil::destroyInstance();
        AppServiceWrapper::destroyInstance();
        AppServiceWrapper::setServerOverride("");
        engine::Director::getInstance()->end();
        engine::PluginKit::setInstance(nullptr);
        // The frame cache is shared between tests; a frame from a replaced atlas left in it could
        // be found by the next launch.
        engine::SpriteFrameCache::getInstance()->removeSpriteFrames();
        engine::FileUtils* files = engine::FileUtils::getInstance();
        files->setOverlayRoot("");
        files->setSearchPaths({});
        files->setWritablePath("");
    }

    // The frame size must be set before the launch. The atlas test depends on this size leading
    // the game to the HD files. A failed assertion here returns from this helper only, so the
    // calling test carries on.
    void launch() {
        engine::Director::getInstance()->setFrameSize({640, 960});
        ASSERT_TRUE(app.applicationDidFinishLaunching());
    }

    // Reads straight from the disk, past the overlay and search paths, so it works before the
    // launch and gives the shipped bytes. A missing file gives an empty string.
    static std::string read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    // Leaves the files in the download folder with a manifest that lists them whole.
    void download(const std::vector<std::pair<std::string, std::string>>& files) {
        const fs::path downloads = fs::path(dir.path()) / ResourcesProxy::kDownloadFolder;
        std::string manifest = R"({"files": [)";
        for (const auto& [path, bytes] : files) {
            fs::create_directories((downloads / path).parent_path());
            std::ofstream(downloads / path, std::ios::binary) << bytes;
            char crc[9];
            std::snprintf(crc, sizeof crc, "%08lx",
                          crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes.data()),
                                static_cast<uInt>(bytes.size())));
            // The text ends with '[' only before the first entry and with '}' after each one, so
            // this puts commas between entries and none in front.
            manifest += std::string(manifest.back() == '[' ? "" : ", ") + R"({"path": ")" + path +
                        R"(", "size": )" + std::to_string(bytes.size()) + R"(, "crc32": ")" + crc + R"("})";
        }
        // Closes the list and the object. An empty list of files would fail here, since the folder
        // is created only in the loop.
        std::ofstream(downloads / ResourcesProxy::kManifestName) << manifest << "]}";
    }

    TempDirectory dir;
    // Built before SetUp runs and destroyed after TearDown, but before `dir`, which is declared
    // above it.
    GameApp app{PENDULA_PACKAGE_DIR};
};

TEST_F(StartUp, StartsThePluginKitAndRegistersEveryCommandAndProxy) {
    std::vector<std::string> log;
    // Set before the launch so that the debug lines of the start-up are checked for the secret as
    // well.
    engine::setLogLevel(engine::LogLevel::Debug);
    engine::setLogSink([&log](const std::string& line) { log.push_back(line); });
    launch();
    // The sink refers to the local `log`, so it has to go before the test ends. A failed launch
    // does not skip this, because its assertion leaves only the helper.
    engine::setLogSink({});
    engine::setLogLevel(engine::LogLevel::Info);

    EXPECT_TRUE(engine::PluginKit::getInstance()->isInitialised());
    EXPECT_EQ(engine::PluginKit::getInstance()->getStore(), "googleplay");
    // An empty secret would be found in every line, and its absence from the log would prove
    // nothing.
    ASSERT_FALSE(GameConfig::shared().getPluginSecret().empty());
    for (const std::string& line : log)
        EXPECT_EQ(line.find(GameConfig::shared().getPluginSecret()), std::string::npos) << line;

    Facade* f = Facade::getInstance();
    for (const char* command : {"run_main_scene",
                                "run_main_menu",
                                "run_connection_menu",
                                "run_level_scene",
                                "run_next_level_scene",
                                "run_popup_menu",
                                "run_game_tutorial",
                                "run_menu_tutorial",
                                "login_user",
                                "login_ok",
                                "login_fail",
                                "registration_user",
                                "registration_user_ok",
                                "registration_user_fail",
                                "cmd_response",
                                "1000",
                                "1280",
                                "1101",
                                "1102",
                                "1103",
                                "1281"})
        EXPECT_TRUE(f->hasCommand(command)) << command;
    for (const char* proxy :
         {"SettingsProxy", "ResourcesProxy", "UserDataProxy", "LevelDataProxy", "FacebookProxy", "AdsProxy"})
        EXPECT_NE(f->retrieveProxy(proxy), nullptr) << proxy;
}

// The atlases load before the start-up installs anything: an installed atlas must still take effect.
TEST_F(StartUp, AnAtlasDownloadedByAnEarlierRunReplacesTheShippedFrames) {
    const std::string package = PENDULA_PACKAGE_DIR;
    std::string atlas = read(package + "/HD/ui.plist");
    // Matches the exact spacing of the shipped file and ends right before the first number of the
    // rectangle. If the file is laid out differently, the search fails and the assertion below
    // stops the test.
    const std::string from = "\"img/arrow_left.png\": {\n   \"rect\": [\n    ";
    const size_t at = atlas.find(from);
    ASSERT_NE(at, std::string::npos);
    const size_t number = at + from.size();
    // Replaces the digits up to the next comma: with the number at 100 and the comma at 103, three
    // characters become "2". Only the x of the origin changes.
    atlas.replace(number, atlas.find(',', number) - number, "2");
    download({{"HD/ui.plist", atlas}, {"HD/ui.png", read(package + "/HD/ui.png")}});

    launch();
    engine::SpriteFrame* frame =
        engine::SpriteFrameCache::getInstance()->getSpriteFrameByName("img/arrow_left.png");
    ASSERT_NE(frame, nullptr);
    // The value 2 appears only if the frames are taken from the installed atlas. Exact comparison
    // works because a float holds 2 exactly.
    EXPECT_EQ(frame->getRectInPixels().origin.x, 2.0f);
}

TEST_F(StartUp, TextsDownloadedByAnEarlierRunAreShown) {
    // Starts from the whole shipped table and changes one string, so the test can also see that
    // the other texts survive.
    std::string table = read(std::string(PENDULA_PACKAGE_DIR) + "/texts/text_en.json");
    // The quotes are part of the search, so only a complete string matches and not a longer text
    // that contains it.
    const std::string from = "\"~You~\"";
    const size_t at = table.find(from);
    ASSERT_NE(at, std::string::npos);
    table.replace(at, from.size(), "\"~Downloaded you~\"");
    download({{"texts/text_en.json", table}});

    launch();
    // The two calls give their keys in different forms, three separate parts here and one string
    // joined by commas below, and both must read the installed table.
    EXPECT_EQ(TextUtil::getInstance()->getText("ZRK", "match", "you"), "~Downloaded you~");
    EXPECT_EQ(TextUtil::getInstance()->makeText("ZRK,match,rival"), "Rival") << "the rest of the table too";
}

}  // namespace
