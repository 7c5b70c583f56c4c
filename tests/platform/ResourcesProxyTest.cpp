// Installing downloaded content at start-up: what is whole and safely named replaces the shipped file; what
// is damaged, partial, unsafe or not content is skipped and the shipped file stays.
#include "game/platform/ResourcesProxy.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/io/FileUtils.h"
#include "game/core/Facade.h"
#include "tests/data/TempDirectory.h"

namespace {

namespace fs = std::filesystem;

// Gives the CRC as eight lower-case hex digits padded with zeros, so empty input gives "00000000".
// The buffer holds those eight and the terminator. The inner `crc32` call with Z_NULL returns
// zlib's starting value.
std::string crcOf(const std::string& bytes) {
    char text[9];
    std::snprintf(text, sizeof text, "%08lx",
                  crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes.data()),
                        static_cast<uInt>(bytes.size())));
    return text;
}

// The stream is a temporary, closed at the end of the statement, so the file is complete before
// the next line runs. Binary mode keeps its size equal to `bytes.size()`, which the manifest
// entries rely on.
void write(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Goes through FileUtils, so the overlay and the search paths count: the result is what the game
// would load, not what lies in one particular folder.
std::string read(const std::string& path) {
    return engine::FileUtils::getInstance()->getStringFromFile(path);
}

class Downloads : public ::testing::Test {
protected:
    void SetUp() override {
        engine::FileUtils* files = engine::FileUtils::getInstance();
        files->setResourceRoot(package.path());
        files->setSearchPaths({"texts", "sounds"});
        files->setWritablePath(writable.path());
        // FileUtils is shared by the whole process, so an overlay left by an earlier test could
        // hide the shipped files written below.
        files->setOverlayRoot("");
        // Each shipped file holds its own name, such as "shipped MainMenu.csb", so a read tells
        // both where the content came from and which file was found.
        for (const char* name :
             {"texts/text_en.json", "texts/text_ru.json", "MainMenu.csb", "sounds/grab.ogg"})
            write(fs::path(package.path()) / name, std::string("shipped ") + name);
    }
    void TearDown() override {
        engine::FileUtils* files = engine::FileUtils::getInstance();
        // The shared paths are cleared here because the temporary folders are members and are
        // destroyed only after TearDown.
        files->setOverlayRoot("");
        files->setSearchPaths({});
        files->setResourceRoot("");
        files->setWritablePath("");
        Facade::destroyInstance();
        engine::AutoreleasePool::shared().drain();
    }

    fs::path downloads() const { return fs::path(writable.path()) / ResourcesProxy::kDownloadFolder; }

    // Puts a downloaded file in place and returns its manifest entry (size and CRC of `bytes`).
    std::string download(const std::string& path, const std::string& bytes) {
        write(downloads() / path, bytes);
        return entry(path, bytes.size(), crcOf(bytes));
    }
    // Builds text only and does not touch the disk, so a test can list a file that is missing or
    // differs. For "a.json", 5 and "0000abcd" it gives {"path": "a.json", "size": 5, "crc32":
    // "0000abcd"}. Nothing is escaped, so a quote or backslash in the path would break the JSON.
    static std::string entry(const std::string& path, size_t size, const std::string& crc) {
        return R"({"path": ")" + path + R"(", "size": )" + std::to_string(size) + R"(, "crc32": ")" + crc +
               R"("})";
    }
    // Joins the entries as raw text with a comma before each but the first. They are not checked,
    // which lets a test list something that is not an entry at all.
    void manifest(const std::vector<std::string>& entries) {
        std::string text = R"({"files": [)";
        for (size_t i = 0; i < entries.size(); ++i) text += (i ? ", " : "") + entries[i];
        write(downloads() / ResourcesProxy::kManifestName, text + "]}");
    }

    // The downloads and the manifest must be in place before this call. Callers read the installed
    // and skipped lists right after it, so the whole installation has to be done when
    // `registerProxy` returns.
    ResourcesProxy* startUp() {
        auto* proxy = new ResourcesProxy();
        Facade::getInstance()->registerProxy(proxy);
        return proxy;
    }

    TempDirectory package;
    TempDirectory writable;
};

TEST_F(Downloads, WholeFilesReplaceTheShippedOnesAndDamagedOnesAreSkipped) {
    const std::string english = "downloaded english table";
    std::vector<std::string> entries = {
        download("texts/text_en.json", english),
        download("MainMenu.csb", "downloaded menu"),
    };
    // Partial: the download stopped early. Damaged: same size, other bytes.
    write(downloads() / "texts/text_ru.json", "downloaded rus");
    // The manifest promises 24 bytes while 14 are on disk, so the size already gives the partial
    // file away.
    entries.push_back(entry("texts/text_ru.json", std::string("downloaded russian table").size(),
                            crcOf("downloaded russian table")));
    write(downloads() / "sounds/grab.ogg", "XXXXXXXXXX");
    // Ten bytes are listed and ten are on disk, so only the CRC can tell that the content is
    // wrong.
    entries.push_back(entry("sounds/grab.ogg", 10, crcOf("0123456789")));
    entries.push_back(entry("level9.json", 5, crcOf("never")));  // listed, never downloaded
    manifest(entries);

    ResourcesProxy* proxy = startUp();
    // Both lists keep the order of the manifest, and the comparison depends on it.
    EXPECT_EQ(proxy->getInstalled(), (std::vector<std::string>{"texts/text_en.json", "MainMenu.csb"}));
    EXPECT_EQ(proxy->getSkipped(),
              (std::vector<std::string>{"texts/text_ru.json", "sounds/grab.ogg", "level9.json"}));

    EXPECT_EQ(read("texts/text_en.json"), english);
    EXPECT_EQ(read("text_en.json"), english) << "found through the search path too";
    EXPECT_EQ(read("MainMenu.csb"), "downloaded menu");
    EXPECT_EQ(read("texts/text_ru.json"), "shipped texts/text_ru.json");
    EXPECT_EQ(read("grab.ogg"), "shipped sounds/grab.ogg");

    EXPECT_FALSE(fs::exists(downloads() / "MainMenu.csb")) << "an installed download leaves the folder";
    EXPECT_TRUE(fs::exists(downloads() / "texts/text_ru.json")) << "a partial one stays for the downloader";
    // The manifest is rewritten to hold what is still to be done: installed entries are gone,
    // skipped ones remain, even the one whose file was never there.
    const std::string left = read((downloads() / ResourcesProxy::kManifestName).string());
    EXPECT_EQ(left.find("text_en.json"), std::string::npos) << left;
    EXPECT_NE(left.find("text_ru.json"), std::string::npos) << left;
    EXPECT_NE(left.find("level9.json"), std::string::npos) << left;
}

TEST_F(Downloads, InstalledContentStaysForLaterRunsAndAnEmptyManifestGoes) {
    manifest({download("texts/text_en.json", "downloaded once")});
    startUp();
    // Its single entry was installed, so nothing is left to list and the file is removed instead
    // of being kept with an empty list.
    EXPECT_FALSE(fs::exists(downloads() / ResourcesProxy::kManifestName));

    // Stands for a new run, in which the overlay is not set yet. The second start-up finds no
    // manifest but must still turn the overlay on, or the read below would give the shipped text.
    // Its installed list covers that run alone, hence empty.
    engine::FileUtils::getInstance()->setOverlayRoot("");
    ResourcesProxy* later = startUp();
    EXPECT_TRUE(later->getInstalled().empty());
    EXPECT_EQ(read("texts/text_en.json"), "downloaded once");
}

// Nothing outside the download folder is read and nothing outside the install folder is written, and only
// content the game reads as data can be installed.
TEST_F(Downloads, UnsafeNamesAndLinksOutOfTheFolderAreSkipped) {
    write(fs::path(writable.path()) / "secret.json", "outside");
    fs::create_directories(downloads() / "texts");
    // The name is acceptable and lies inside the folder; only following the link shows that the
    // content is elsewhere.
    fs::create_symlink(fs::path(writable.path()) / "secret.json", downloads() / "texts/text_ru.json");
    // Here a folder on the way is the link, so "up/secret.json" looks plain but leads back to the
    // writable folder.
    fs::create_directory_symlink(writable.path(), downloads() / "up");
    const std::string outside = "outside";
    // The first three entries carry the true size and CRC of the outside file, so they cannot be
    // skipped as damaged. The next two are whole downloads with names that are not allowed, and
    // the last two are malformed.
    manifest({entry("../secret.json", outside.size(), crcOf(outside)),
              entry("texts/text_ru.json", outside.size(), crcOf(outside)),
              entry("up/secret.json", outside.size(), crcOf(outside)),
              download("config.json", "{\"serverHost\": \"elsewhere\"}"), download("tool.sh", "echo hi"),
              R"({"path": 7, "size": 1, "crc32": "0"})", R"("not an entry")"});

    ResourcesProxy* proxy = startUp();
    EXPECT_TRUE(proxy->getInstalled().empty());
    // Malformed entries count as skipped too: three that lead outside, two that are not content
    // and two that are no proper entries make seven.
    EXPECT_EQ(proxy->getSkipped().size(), 7u);
    EXPECT_EQ(read("texts/text_ru.json"), "shipped texts/text_ru.json");
    EXPECT_FALSE(fs::exists(fs::path(writable.path()) / ResourcesProxy::kInstallFolder / "config.json"));
    // An installed download leaves its place, so the outside file still being there shows it was
    // not moved.
    EXPECT_TRUE(fs::exists(fs::path(writable.path()) / "secret.json"));
}

TEST_F(Downloads, AnUnreadableManifestInstallsNothing) {
    // Nested far deeper than any manifest: refused without recursing, also where the rest is a whole entry.
    const std::string deep(200000, '[');
    // Unlike `deep` alone, the brackets here are closed again, so the text is balanced and its
    // depth is what sets it apart from an ordinary manifest.
    const std::string deepEntry = R"({"files": [{"path": "MainMenu.csb", "size": 1, "crc32": "0", "x": )" +
                                  deep + std::string(200000, ']') + "}]}";
    for (const std::string& text :
         {std::string(), std::string("not json"), std::string("[]"), std::string(R"({"files": {}})"),
          std::string(R"({"files": [)"), deep, deepEntry}) {
        // Cut to 40 characters because the two deep texts run to 200,000 and more.
        SCOPED_TRACE(text.substr(0, 40));
        // Written again in each round and its entry ignored: the file is present, but the manifest
        // gives no usable word of it.
        download("MainMenu.csb", "downloaded menu");
        write(downloads() / ResourcesProxy::kManifestName, text);
        EXPECT_TRUE(startUp()->getInstalled().empty());
        EXPECT_EQ(read("MainMenu.csb"), "shipped MainMenu.csb");
    }
    fs::remove_all(downloads());
    EXPECT_TRUE(startUp()->getInstalled().empty()) << "no download folder at all";
}

TEST(ResourcesPaths, OnlyPlainRelativeContentNames) {
    struct Case {
        const char* path;
        bool safe;
    };
    // The extension is compared without regard to case, so "level_2.CSB" passes. The same goes for
    // the ban on config.json, which holds in subfolders too. A bare ".json" has no name before the
    // extension and is refused.
    const Case cases[] = {{"texts/text_en.json", true},
                          {"MainMenu.csb", true},
                          {"FHD/img/ui.png", true},
                          {"ui.plist", true},
                          {"sounds/melody_0.ogg", true},
                          {"level_2.CSB", true},
                          {"", false},
                          {"/etc/passwd.json", false},
                          {"../text_en.json", false},
                          {"texts/../../x.json", false},
                          {"./x.json", false},
                          {"texts//x.json", false},
                          {"texts/", false},
                          {"a\\b.json", false},
                          {"sp ace.json", false},
                          {"config.json", false},
                          {"sub/Config.JSON", false},
                          {"shaders/glow.fsh", false},
                          {"settings.bin", false},
                          {"stamp_0.txt", false},
                          {".json", false},
                          {"libgame.so", false}};
    for (const Case& c : cases) EXPECT_EQ(ResourcesProxy::isSafeContentPath(c.path), c.safe) << c.path;
    // The 305 characters are all allowed and the extension is a good one, so length alone decides.
    EXPECT_FALSE(ResourcesProxy::isSafeContentPath(std::string(300, 'a') + ".json")) << "too long";
}

}  // namespace
